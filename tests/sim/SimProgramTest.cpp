// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <QElapsedTimer>

#include <csignal>
#include <optional>

using namespace simtest;

namespace {

// Every test starts this executable as a separate process; the path comes from a build-time macro.
const QString kProgram = QStringLiteral(MIRAT_SIM_PROGRAM);

// Waits for the program's line that starts with `prefix` and returns the rest of it.
QString WaitForLine(QProcess& process, QByteArray& output, const QByteArray& prefix)
{
    // A line with nothing after the prefix ("READY") has come too: found, not waited for to the end.
    const auto find = [&]() -> std::optional<QString> {
        for (const QByteArray& line : output.split('\n'))
            if (line.startsWith(prefix)) return QString::fromLocal8Bit(line.mid(prefix.size()).trimmed());
        return std::nullopt;
    };
    (void)QTest::qWaitFor(
        [&] {
            // The output is appended to and never cleared, so a later call for another prefix also
            // sees lines read by earlier calls. For example, the "TCP " line may already have
            // arrived while RunningSim was waiting for READY.
            output += process.readAllStandardOutput();
            return find().has_value();
        },
        5000);
    // If no line matches within 5000 ms, the result is a null QString. Callers check it with
    // isEmpty or isNull, or a port parsed from it becomes 0.
    return find().value_or(QString());
}

bool ProcessIsGone(qint64 pid)
{
    // This reads the Linux process table; if there is no stat file, no process with that pid
    // exists.
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return true;
    // A zombie has ended; whoever adopted it has not collected it yet.
    const QByteArray stat = status.readAll();
    // The state letter sits two bytes after the last ')' that closes the command name. Searching
    // from the end handles names that contain ')'. For example, "42 (mirat-sim) Z 1 ..." yields
    // "Z".
    return stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

TEST(SimProgram, HelpListsTheOptions)
{
    QProcess process;
    process.start(kProgram, { QStringLiteral("--help") });
    ASSERT_TRUE(process.waitForFinished(5000)) << kProgram.toStdString();
    EXPECT_EQ(process.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(process.readAllStandardOutput());
    // Besides the options, the help text must also describe the program's output lines ("METER
    // index=", "READY", "stats requests=", "silenced=").
    for (const char* option : { "--tcp", "--rtu-pty", "--rtu-device", "--address", "--modem", "--modem-answer",
             "--scenario", "--exception", "--corrupt-crc-every", "--drop-every", "--delay-ms", "--split-pause-ms",
             "--wrong-tid-every", "--wrong-unit-every", "--wrong-length-every", "--close-after", "--gap-ms",
             "--late-every", "--late-ms", "--split-every", "--split-at", "--fault-rate", "--seed", "--latency-ms",
             "--meters", "--gateway", "--gateway-unavailable", "--rtu-tcp", "--grow-hourly-ms", "--archive-capacity",
             "--hourly-records", "--daily-records", "--monthly-records", "--version", "METER index=", "READY",
             "stats requests=", "--silent", "--degrade-per-minute", "silenced=" })
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
}

TEST(SimProgram, VersionIsTheProjectVersion)
{
    QProcess process;
    process.start(kProgram, { QStringLiteral("--version") });
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), 0);
    const QList<QByteArray> lines = process.readAllStandardOutput().split('\n');
    // The version is joined to the literal at compile time. value(0) gives an empty array on no
    // output, so the check fails instead of indexing out of range.
    EXPECT_EQ(lines.value(0), QByteArray("mirat-sim " MIRAT_PROJECT_VERSION));
    EXPECT_TRUE(lines.value(1).startsWith("License GPL-3.0-or-later: GNU GPL version 3 or later"))
        << lines.value(1).toStdString();
}

// name becomes the test's suffix, and errorMentions must appear as a substring of standard error.
struct BadOptions {
    const char* name;
    QStringList arguments;
    const char* errorMentions;
};

class SimProgramRefuses : public ::testing::TestWithParam<BadOptions> { };

TEST_P(SimProgramRefuses, WithAReasonAndNoListening)
{
    QProcess process;
    process.start(kProgram, GetParam().arguments);
    ASSERT_TRUE(process.waitForFinished(5000));
    // Exit code 2 marks rejected options. The absence of READY shows the program stopped before
    // listening.
    EXPECT_EQ(process.exitCode(), 2);
    const QByteArray error = process.readAllStandardError();
    EXPECT_TRUE(error.contains(GetParam().errorMentions)) << error.toStdString();
    EXPECT_FALSE(process.readAllStandardOutput().contains("READY"));
}

// Members are counted as meters times gateway units and numbered from 0. So 100 meters of 101
// units make 10100, past the 10000 limit. Two meters of two units make a fleet of 4, in which
// member 4 is out. Every --silent occurrence is checked, so a bad second one ("0:5s", lacking
// +FOR) is still refused.
INSTANTIATE_TEST_SUITE_P(Options, SimProgramRefuses,
    ::testing::Values(BadOptions { "DropEveryWord", { "--drop-every", "often" }, "--drop-every" },
        BadOptions { "FaultRateAboveOne", { "--fault-rate", "1.5" }, "--fault-rate" },
        BadOptions { "SeedWord", { "--seed", "luck" }, "--seed" },
        BadOptions { "GatewayUnitZero", { "--gateway", "0-3" }, "--gateway" },
        BadOptions { "GatewayRangeBackwards", { "--gateway", "5-3" }, "--gateway" },
        BadOptions { "GatewayUnitTwice", { "--gateway", "1-3,2" }, "unit 2 twice" },
        BadOptions { "UnavailableUnitWord", { "--gateway-unavailable", "x" }, "--gateway-unavailable" },
        BadOptions { "NoMeters", { "--meters", "0" }, "--meters" },
        BadOptions { "TooManyInstruments", { "--meters", "100", "--gateway", "1-101" }, "10000" },
        BadOptions { "FleetOnASerialLine", { "--meters", "2", "--rtu-pty" }, "--meters" },
        BadOptions { "CapacityZero", { "--archive-capacity", "0" }, "--archive-capacity" },
        BadOptions { "CapacityOfNoKind", { "--archive-capacity", "weekly=3" }, "--archive-capacity" },
        BadOptions { "TooManyRecords", { "--hourly-records", "70000" }, "--hourly-records" },
        BadOptions { "FleetPastThePortRange", { "--meters", "3", "--tcp", "127.0.0.1:65534" }, "65535" },
        BadOptions { "RtuTcpWithoutPort", { "--rtu-tcp", "127.0.0.1:" }, "--rtu-tcp" },
        BadOptions { "SilentWithoutTime", { "--silent", "0" }, "--silent: not MEMBERS:FROM+FOR" },
        BadOptions { "SilentMemberPastTheFleet", { "--meters", "3", "--silent", "1,3:0+1s" },
            "member 3 is not in a fleet of 3" },
        BadOptions { "SilentMemberPastAGateway", { "--meters", "2", "--gateway", "1-2", "--silent", "4:0+1s" },
            "not in a fleet of 4" },
        BadOptions { "SilentForAWord", { "--silent", "0:0+long" }, "not a duration: \"long\"" },
        BadOptions { "SilentForNoTime", { "--silent", "0:1s+0" }, "a silence of no time" },
        BadOptions { "SilentSecondSpellBad", { "--silent", "0:0+1s", "--silent", "0:5s" }, "--silent" },
        BadOptions { "DegradeWord", { "--degrade-per-minute", "fast" }, "--degrade-per-minute" },
        BadOptions { "DegradeNegative", { "--degrade-per-minute", "-0.1" }, "--degrade-per-minute" }),
    [](const auto& info) { return std::string(info.param.name); });

// The program on its own, started with `arguments`, once it says it is ready.
class RunningSim {
public:
    explicit RunningSim(const QStringList& arguments)
    {
        process.start(kProgram, arguments);
        // ready is true only if the READY line arrived within WaitForLine's 5000 ms.
        ready = !WaitForLine(process, output, "READY").isNull() && output.contains("READY");
    }
    ~RunningSim()
    {
        // A test that fails an assertion early still ends the program here. It waits up to 5 s for
        // it to go.
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished(5000);
        }
    }

    // The lines of standard error that start with "stats ", once `count` of them have come.
    QList<QByteArray> statsLines(int count)
    {
        const auto lines = [&] {
            QList<QByteArray> found;
            // All standard error collected so far is rescanned on each poll, so a line counts once
            // its "stats " start has arrived.
            for (const QByteArray& line : errors.split('\n'))
                if (line.startsWith("stats ")) found << line;
            return found;
        };
        (void)QTest::qWaitFor(
            [&] {
                // errors keeps what earlier calls read, so statsLines(2) counts the line already
                // returned by a previous statsLines(1).
                errors += process.readAllStandardError();
                return lines().size() >= count;
            },
            5000);
        // On time-out this may return fewer than count lines; callers assert the size.
        return lines();
    }

    QProcess process;
    QByteArray output;
    // Accumulated standard error, where the program writes its "stats " lines.
    QByteArray errors;
    bool ready = false;
};

TEST(SimProgram, PrintsItsCountsOnSigusr1AndAtTheEnd)
{
    // Requests are numbered from 1: the first is answered, the second dropped (every 2nd), the
    // third delayed 200 ms (every 3rd), the fourth dropped again.
    RunningSim sim({ "--tcp", "127.0.0.1:0", "--drop-every", "2", "--late-every", "3", "--late-ms", "200" });
    ASSERT_TRUE(sim.ready) << sim.output.toStdString();
    // Port 0 lets the system pick one; the chosen port follows the last ':' of the "TCP " line.
    const quint16 port = static_cast<quint16>(WaitForLine(sim.process, sim.output, "TCP ").section(':', -1).toUInt());
    TcpClient client;
    ASSERT_TRUE(client.connectTo(port));
    // This reads 0x2D = 45 input registers from 0x1000. The reply is 7 header bytes, the function
    // code, a byte count and 90 data bytes, which makes 99.
    const QByteArray request = Hex("01 00 00 00 00 06 FF 04 10 00 00 2D");
    EXPECT_EQ(client.exchange(request, 99).size(), 99);
    // Waiting only kQuietMs is enough to show absence.
    EXPECT_TRUE(client.exchange(request, 99, kQuietMs).isEmpty()) << "the second is dropped";
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(client.exchange(request, 99).size(), 99);
    EXPECT_GE(timer.elapsed(), 200) << "the third is late";

    ::kill(static_cast<pid_t>(sim.process.processId()), SIGUSR1);
    // After three requests: replies for the first and third, one drop, and one late reply.
    const QByteArray expected = "stats requests=3 replies=2 drops=1 late=1 splits=0 wrongTid=0 wrongUnit=0 "
                                "wrongLength=0 badCrc=0 exceptions=0 overlaps=0 badFrames=0 silenced=0";
    QList<QByteArray> lines = sim.statsLines(1);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.front(), expected);
    EXPECT_EQ(sim.process.state(), QProcess::Running) << "the counts do not stop it";

    // The fourth request is even, so it is dropped. The final line after SIGTERM must then show
    // requests=4 drops=2, with the rest unchanged.
    EXPECT_TRUE(client.exchange(request, 99, kQuietMs).isEmpty()) << "the fourth is dropped";
    ::kill(static_cast<pid_t>(sim.process.processId()), SIGTERM);
    lines = sim.statsLines(2);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(
        lines.back(), QByteArray(expected).replace("requests=3 replies=2 drops=1", "requests=4 replies=2 drops=2"));
    // After SIGTERM the program exits by itself with code 0, having printed its counts.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sim.process.state() == QProcess::NotRunning; }, 5000));
    EXPECT_EQ(sim.process.exitCode(), 0);
}

// The key=value fields of every "METER" line the program printed.
QList<QMap<QString, QString>> MeterLines(const QByteArray& output)
{
    QList<QMap<QString, QString>> meters;
    for (const QByteArray& line : output.split('\n')) {
        if (!line.startsWith("METER ")) continue;
        QMap<QString, QString> fields;
        for (const QString& field : QString::fromLocal8Bit(line.mid(6)).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            fields.insert(field.section(QLatin1Char('='), 0, 0), field.section(QLatin1Char('='), 1));
        meters << fields;
    }
    return meters;
}

quint16 PortOf(const QString& endpoint)
{
    // Text without a parsable port after its last ':' yields 0.
    return static_cast<quint16>(endpoint.section(QLatin1Char(':'), -1).toUInt());
}

QByteArray SoftAndHardOpenFiles(qint64 pid)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : limits.readAll().split('\n'))
        if (line.startsWith("Max open files")) return line.mid(26).simplified();
    return {};
}

TEST(SimProgram, AFleetListsEachMeterWithItsPortAndSerialNumber)
{
    RunningSim sim({ "--meters", "50", "--tcp", "127.0.0.1:0", "--latency-ms", "20" });
    ASSERT_TRUE(sim.ready) << sim.output.toStdString();
    const auto meters = MeterLines(sim.output);
    ASSERT_EQ(meters.size(), 50);
    EXPECT_FALSE(sim.output.contains("\nTCP ")) << "a fleet's endpoints are in its METER lines";
    QSet<QString> endpoints;
    for (int i = 0; i < meters.size(); ++i) {
        const auto& meter = meters[i];
        EXPECT_EQ(meter.value("index"), QString::number(i));
        // Serial numbers count up from 1234 by fleet index, so meter 17 has 1251.
        EXPECT_EQ(meter.value("serial"), QString::number(1234 + i));
        EXPECT_TRUE(meter.value("tcp").startsWith(QLatin1String("127.0.0.1:"))) << meter.value("tcp").toStdString();
        EXPECT_FALSE(meter.contains("unit"));
        endpoints.insert(meter.value("tcp"));
    }
    EXPECT_EQ(endpoints.size(), 50);
    for (const int i : { 0, 17, 49 }) {
        TcpClient client;
        ASSERT_TRUE(client.connectTo(PortOf(meters[i].value("tcp"))));
        // This reads one input register at 0x101D. The reply is 7 header bytes, the function code,
        // the byte count and two data bytes; bytes 9 and 10 form the big-endian value compared
        // with the serial.
        const QByteArray reply = client.exchange(Hex("00 01 0000 0006 FF 04 101D 0001"), 11);
        ASSERT_EQ(reply.size(), 11);
        EXPECT_EQ(static_cast<std::uint8_t>(reply[9]) << 8 | static_cast<std::uint8_t>(reply[10]),
            meters[i].value("serial").toInt());
    }

    const QList<QByteArray> limit = SoftAndHardOpenFiles(sim.process.processId()).split(' ');
    ASSERT_GE(limit.size(), 2);
    EXPECT_EQ(limit[0], limit[1]) << "the soft limit of open files raised to the hard one";
}

// The option on the real clock: member 1 silent for its first second, member 0 answering all along.
TEST(SimProgram, ASilentMemberAnswersNothingUntilItsSpellEnds)
{
    // The value has the form MEMBERS:FROM+FOR; here member 1 is silent from 0 for 1 s.
    RunningSim sim({ "--meters", "2", "--tcp", "127.0.0.1:0", "--silent", "1:0+1s" });
    ASSERT_TRUE(sim.ready) << sim.output.toStdString();
    const auto meters = MeterLines(sim.output);
    ASSERT_EQ(meters.size(), 2);
    TcpClient talking;
    TcpClient silent;
    ASSERT_TRUE(talking.connectTo(PortOf(meters[0].value("tcp"))));
    ASSERT_TRUE(silent.connectTo(PortOf(meters[1].value("tcp"))));
    const QByteArray request = Hex("00 01 0000 0006 FF 04 101D 0001");
    QElapsedTimer sinceReady;
    sinceReady.start();
    EXPECT_EQ(talking.exchange(request, 11).size(), 11);
    EXPECT_TRUE(silent.exchange(request, 11, kQuietMs).isEmpty());
    // Stops rather than misjudges if the silent exchange ended so late that the spell may already
    // have been over.
    ASSERT_LT(sinceReady.elapsed(), 900) << "too slow a machine to see the spell";
    EXPECT_EQ(silent.socket.state(), QAbstractSocket::ConnectedState) << "the connection is kept";

    // After the spell the same connection carries a reply to a new request, and only to it.
    QTest::qWait(static_cast<int>(std::max<qint64>(0, 1100 - sinceReady.elapsed())));
    const QByteArray second = Hex("00 02 0000 0006 FF 04 101D 0001");
    const QByteArray reply = silent.exchange(second, 11);
    ASSERT_EQ(reply.size(), 11) << reply.toHex().toStdString();
    // Transaction id 0002 shows the reply answers the second request, not the first one sent
    // during the spell.
    EXPECT_EQ(reply.left(2), QByteArray::fromHex("0002"));
    EXPECT_EQ(static_cast<std::uint8_t>(reply[9]) << 8 | static_cast<std::uint8_t>(reply[10]),
        meters[1].value("serial").toInt());
    EXPECT_EQ(talking.exchange(second, 11).size(), 11);

    ::kill(static_cast<pid_t>(sim.process.processId()), SIGUSR1);
    const QList<QByteArray> lines = sim.statsLines(1);
    ASSERT_EQ(lines.size(), 1);
    // Four requests were sent, but the silenced one is counted only under silenced, giving
    // requests=3 replies=3.
    EXPECT_TRUE(lines.front().startsWith("stats requests=3 replies=3 ")) << lines.front().toStdString();
    EXPECT_TRUE(lines.front().endsWith(" silenced=1")) << lines.front().toStdString();
}

TEST(SimProgram, AGatewayServesItsUnitsOverModbusTcpAndRtuOverTcp)
{
    RunningSim sim(
        { "--gateway", "1-3", "--tcp", "127.0.0.1:0", "--rtu-tcp", "127.0.0.1:0", "--gateway-unavailable", "2" });
    ASSERT_TRUE(sim.ready) << sim.output.toStdString();
    const auto meters = MeterLines(sim.output);
    ASSERT_EQ(meters.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(meters[i].value("unit"), QString::number(i + 1));
        EXPECT_EQ(meters[i].value("serial"), QString::number(1234 + i));
        EXPECT_EQ(meters[i].value("tcp"), meters[0].value("tcp")) << "one endpoint for all";
    }
    // Unlike a fleet, a gateway also prints plain "TCP " and "RTU-TCP " lines. Both must match the
    // endpoints in its METER lines.
    const quint16 tcpPort = PortOf(WaitForLine(sim.process, sim.output, "TCP "));
    const quint16 rtuPort = PortOf(WaitForLine(sim.process, sim.output, "RTU-TCP "));
    EXPECT_EQ(tcpPort, PortOf(meters[2].value("tcp")));
    EXPECT_EQ(rtuPort, PortOf(meters[2].value("rtu-tcp")));

    TcpClient modbusTcp;
    ASSERT_TRUE(modbusTcp.connectTo(tcpPort));
    // Unit 3 answers holding register 0x21 with 0x04D4 = 1236, the serial 1234 + 2.
    EXPECT_EQ(modbusTcp.exchange(Hex("00 01 0000 0006 03 03 0021 0001"), 11), Hex("00 01 0000 0005 03 03 02 04D4"));
    // Unit 2 is marked unavailable, so Modbus TCP gets exception 0x0A (gateway path unavailable).
    EXPECT_EQ(modbusTcp.exchange(Hex("00 02 0000 0006 02 03 0021 0001"), 9), Hex("00 02 0000 0003 02 83 0A"));
    // Unit 4 is not in 1-3 and gets exception 0x0B (gateway target failed to respond).
    EXPECT_EQ(modbusTcp.exchange(Hex("00 03 0000 0006 04 03 0021 0001"), 9), Hex("00 03 0000 0003 04 83 0B"));
    TcpClient rtuOverTcp;
    ASSERT_TRUE(rtuOverTcp.connectTo(rtuPort));
    // Over RTU-over-TCP, unit 2 answers with its serial 1235. The 7 bytes are unit, function,
    // count, two data bytes and the CRC.
    EXPECT_EQ(rtuOverTcp.exchange(WithCrc(Hex("02 03 0021 0001")), 7), WithCrc(Hex("02 03 02 04D3")));
}

TEST(SimProgram, AFullArchiveKeepsItsCapacityWhileItGrows)
{
    // The archive starts full at 1300 of 1300 hourly records, and one more is added every 50 ms.
    RunningSim sim({ "--tcp", "127.0.0.1:0", "--hourly-records", "1300", "--archive-capacity", "hourly=1300",
        "--grow-hourly-ms", "50" });
    ASSERT_TRUE(sim.ready) << sim.output.toStdString();
    TcpClient client;
    ASSERT_TRUE(client.connectTo(PortOf(WaitForLine(sim.process, sim.output, "TCP "))));
    const auto hourlyCount = [&] {
        // Input register 0x101E carries the hourly record count; -1 marks a short or missing
        // reply.
        const QByteArray reply = client.exchange(Hex("00 01 0000 0006 FF 04 101E 0001"), 11);
        return reply.size() == 11 ? static_cast<std::uint8_t>(reply[9]) << 8 | static_cast<std::uint8_t>(reply[10])
                                  : -1;
    };
    // The 50-byte reply is cut after the 7-byte MBAP header, the function code and two more bytes,
    // leaving the 40 record bytes checked below.
    const auto oldest = [&] { return client.exchange(Hex("00 02 0000 0004 FF 46 0000"), 7 + 43).mid(10); };
    EXPECT_EQ(hourlyCount(), 1300);
    const QByteArray first = oldest();
    ASSERT_EQ(first.size(), 40);
    // Within 2 s new records have pushed the first one out, yet the count stays at the capacity.
    EXPECT_TRUE(QTest::qWaitFor([&] { return oldest() != first; }, 2000)) << "the oldest record drops";
    EXPECT_EQ(hourlyCount(), 1300);
}

class SimProgramStops : public ::testing::TestWithParam<int> { };

TEST_P(SimProgramStops, CleanlyOnTheSignal)
{
    QProcess process;
    // Both transports are open, so the signal has to end a TCP listener and a pseudo-terminal
    // together.
    process.start(kProgram, { QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--rtu-pty") });
    QByteArray output;
    const QString tcp = WaitForLine(process, output, "TCP ");
    const QString pty = WaitForLine(process, output, "PTY ");
    ASSERT_FALSE(tcp.isEmpty()) << output.toStdString();
    ASSERT_FALSE(pty.isEmpty()) << output.toStdString();

    TcpClient client;
    ASSERT_TRUE(client.connectTo(static_cast<quint16>(tcp.section(QLatin1Char(':'), -1).toUInt())));
    EXPECT_EQ(client.exchange(Hex("01 00 00 00 00 06 FF 04 10 00 00 2D"), 99).size(), 99);
    PtyClient line(pty);
    // The RTU form of the same 45-register read, with its CRC. The reply is unit, function, count,
    // 90 data bytes and 2 CRC bytes, which makes 95.
    line.write(Hex("01 04 10 00 00 2D 34 D7"));
    EXPECT_EQ(line.read(95).size(), 95);

    ::kill(static_cast<pid_t>(process.processId()), GetParam());
    ASSERT_TRUE(process.waitForFinished(5000));
    // NormalExit means the program handled the signal and returned, rather than being killed by
    // it.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    // "stopped" may already be in output from the earlier waits, or may still be unread.
    EXPECT_TRUE((output + process.readAllStandardOutput()).contains("stopped"));
}

INSTANTIATE_TEST_SUITE_P(Signals, SimProgramStops, ::testing::Values(SIGINT, SIGTERM),
    [](const ::testing::TestParamInfo<int>& info) { return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM"); });

TEST(SimProgram, EndsWithItsParent)
{
    // A shell starts the program and then becomes a long wait of its own, which the test kills.
    QProcess parent;
    // $0 is the program path. The shell starts it in the background, prints its pid, then exec
    // makes the sleep the program's parent in its place.
    parent.start(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), QStringLiteral("\"$0\" --tcp 127.0.0.1:0 & echo \"PID $!\"; exec sleep 60"),
            kProgram });
    QByteArray output;
    const qint64 pid = WaitForLine(parent, output, "PID ").toLongLong();
    ASSERT_GT(pid, 0) << output.toStdString();
    ASSERT_FALSE(WaitForLine(parent, output, "TCP ").isEmpty()) << output.toStdString();
    EXPECT_FALSE(ProcessIsGone(pid));
    // Killing the parent leaves the program orphaned; it must notice and end within 5 s.
    parent.kill();
    parent.waitForFinished(5000);
    // ProcessIsGone treats a zombie as gone, since whoever adopted the program may not have reaped
    // it yet.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessIsGone(pid); }, 5000));
}

} // namespace
