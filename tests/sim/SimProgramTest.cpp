#include "SimTestSupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <csignal>

using namespace simtest;

namespace {

const QString kProgram = QStringLiteral(MIRAT_SIM_PROGRAM);

// Waits for the program's line that starts with `prefix` and returns the rest of it.
QString WaitForLine(QProcess& process, QByteArray& output, const QByteArray& prefix)
{
    const auto find = [&]() -> QString {
        for (const QByteArray& line : output.split('\n'))
            if (line.startsWith(prefix)) return QString::fromLocal8Bit(line.mid(prefix.size()).trimmed());
        return {};
    };
    (void)QTest::qWaitFor(
        [&] {
            output += process.readAllStandardOutput();
            return !find().isEmpty();
        },
        5000);
    return find();
}

bool ProcessIsGone(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return true;
    // A zombie has ended; whoever adopted it has not collected it yet.
    const QByteArray stat = status.readAll();
    return stat.mid(stat.lastIndexOf(')') + 2, 1) == "Z";
}

TEST(SimProgram, HelpListsTheOptions)
{
    QProcess process;
    process.start(kProgram, { QStringLiteral("--help") });
    ASSERT_TRUE(process.waitForFinished(5000)) << kProgram.toStdString();
    EXPECT_EQ(process.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(process.readAllStandardOutput());
    for (const char* option : { "--tcp", "--rtu-pty", "--rtu-device", "--address", "--modem", "--modem-answer",
             "--scenario", "--exception", "--corrupt-crc-every", "--drop-every", "--delay-ms", "--split-pause-ms",
             "--wrong-tid-every", "--wrong-unit-every", "--wrong-length-every", "--close-after", "--gap-ms" })
        EXPECT_TRUE(help.contains(QLatin1String(option))) << option;
}

TEST(SimProgram, RefusesABadOption)
{
    QProcess process;
    process.start(kProgram, { QStringLiteral("--drop-every"), QStringLiteral("often") });
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_NE(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardError().contains("--drop-every"));
}

class SimProgramStops : public ::testing::TestWithParam<int> { };

TEST_P(SimProgramStops, CleanlyOnTheSignal)
{
    QProcess process;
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
    line.write(Hex("01 04 10 00 00 2D 34 D7"));
    EXPECT_EQ(line.read(95).size(), 95);

    ::kill(static_cast<pid_t>(process.processId()), GetParam());
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE((output + process.readAllStandardOutput()).contains("stopped"));
}

INSTANTIATE_TEST_SUITE_P(Signals, SimProgramStops, ::testing::Values(SIGINT, SIGTERM),
    [](const ::testing::TestParamInfo<int>& info) { return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM"); });

TEST(SimProgram, EndsWithItsParent)
{
    // A shell starts the program and then becomes a long wait of its own, which the test kills.
    QProcess parent;
    parent.start(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), QStringLiteral("\"$0\" --tcp 127.0.0.1:0 & echo \"PID $!\"; exec sleep 60"),
            kProgram });
    QByteArray output;
    const qint64 pid = WaitForLine(parent, output, "PID ").toLongLong();
    ASSERT_GT(pid, 0) << output.toStdString();
    ASSERT_FALSE(WaitForLine(parent, output, "TCP ").isEmpty()) << output.toStdString();
    EXPECT_FALSE(ProcessIsGone(pid));
    parent.kill();
    parent.waitForFinished(5000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return ProcessIsGone(pid); }, 5000));
}

} // namespace
