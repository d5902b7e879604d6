// SPDX-License-Identifier: GPL-3.0-or-later
// A fleet round as a scheduler runs it: the real mirat-read against real
// mirat-sim processes serving many meters, with meters that fail in every way
// at once, a bus shared by several meters, Ctrl-C and shards.

#include "CliTestSupport.h"
#include "SimulatedMeter.h"

#include "common/RefusingPort.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <tuple>

#include <signal.h>
#include <sys/resource.h>

using namespace clitest;

namespace {

const QString kSimProgram = QStringLiteral(MIRAT_SIM_PROGRAM);

// Instruments standing still at one time, so that two readings of them give the same reports.
const QByteArray kStillFleet = R"({"clock": {"start": "2014-03-05T07:08:09", "running": false},
    "archiveRecords": {"hourly": 30, "daily": 10, "monthly": 5}})";

// One mirat-sim process and the endpoints of its instruments.
class SimProcess {
public:
    SimProcess(const QTemporaryDir& dir, const QStringList& arguments)
    {
        const QString scenario = dir.filePath(QStringLiteral("still.json"));
        if (!QFile::exists(scenario)) WriteFile(scenario, kStillFleet);
        process_.start(kSimProgram, QStringList { QStringLiteral("--scenario"), scenario } + arguments);
        QByteArray output;
        while (!output.contains("READY\n") && process_.waitForReadyRead(10000))
            output += process_.readAllStandardOutput();
        static const QRegularExpression meterLine(
            QStringLiteral("^METER index=\\d+ .*?(?:tcp=(\\S+))?(?: pty=(\\S+))?$"),
            QRegularExpression::MultilineOption);
        for (auto match = meterLine.globalMatch(QString::fromUtf8(output)); match.hasNext();) {
            const auto found = match.next();
            endpoints << (found.captured(1).isEmpty() ? found.captured(2) : found.captured(1));
        }
        ready_ = output.contains("READY\n");
    }
    ~SimProcess() { stop(); }

    bool ready() const { return ready_; }

    // Ends the simulator and returns its counts line ("stats requests=...").
    QString stop()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(10000)) process_.kill();
            stats_ = QString::fromUtf8(process_.readAllStandardError());
        }
        return stats_;
    }

    QStringList endpoints; // host:port, or the pseudo-terminal of a gateway's unit

private:
    QProcess process_;
    QString stats_;
    bool ready_ = false;
};

int StatsCount(const QString& stats, const char* name)
{
    const QRegularExpression count(QStringLiteral("\\b%1=(\\d+)").arg(QLatin1String(name)));
    const auto match = count.match(stats);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Fifty meters with every kind of fault, in a mixed order: most answer, some
// are silent, some close their connection in the middle of the archive, some
// ports refuse the connection.
struct MixedFleet {
    static constexpr int kGood = 40;
    static constexpr int kSilent = 4;
    static constexpr int kClosing = 3;
    static constexpr int kRefused = 3;

    QTemporaryDir dir;
    SimProcess good { dir, Args({ "--tcp", "0", "--meters", "40" }) };
    SimProcess silent { dir, Args({ "--tcp", "0", "--meters", "4", "--drop-every", "1" }) };
    SimProcess closing { dir, Args({ "--tcp", "0", "--meters", "3", "--close-after", "12" }) };
    RefusingPort refused[kRefused];
    QString targets = dir.filePath(QStringLiteral("fleet.csv"));

    MixedFleet()
    {
        QStringList lines { QStringLiteral("# fifty meters, faults among them") };
        int g = 0, s = 0, c = 0, r = 0;
        for (int i = 0; i < 50; ++i) {
            QString endpoint;
            if (i % 12 == 5 && s < kSilent)
                endpoint = silent.endpoints.value(s++);
            else if (i % 15 == 7 && c < kClosing)
                endpoint = closing.endpoints.value(c++);
            else if (i % 16 == 3 && r < kRefused)
                endpoint = refused[r++].endpoint();
            else
                endpoint = good.endpoints.value(g++);
            lines << QStringLiteral("meter%1,tcp:%2").arg(i, 2, 10, QLatin1Char('0')).arg(endpoint);
        }
        EXPECT_EQ(g, kGood);
        EXPECT_EQ(s + c + r, kSilent + kClosing + kRefused);
        WriteFile(targets, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }
    bool ready() const { return good.ready() && silent.ready() && closing.ready(); }
};

// A silent meter costs this much at each of the five attempts an archive run
// makes at its current data; a meter that answers never comes near it, even on
// a loaded machine or a sanitizer build.
constexpr int kReplyTimeoutMs = 1000;

QStringList ArchiveRun(const QString& targets, const QString& out, std::initializer_list<const char*> more)
{
    return QStringList { QStringLiteral("archive"), QStringLiteral("hourly"), QStringLiteral("--targets"), targets,
        QStringLiteral("--out"), out, QStringLiteral("--delay"), QStringLiteral("0"), QStringLiteral("--timeout"),
        QString::number(kReplyTimeoutMs), QStringLiteral("--json") }
    + Args(more);
}

// What a run says of each meter, beside the time it took, by its place in the file.
using ResultRow = std::tuple<QString, QString, QString, int>;
std::map<int, ResultRow> ResultRows(const std::vector<QJsonObject>& lines)
{
    std::map<int, ResultRow> rows;
    for (const QJsonObject& line : lines) {
        if (line.value("type").toString() != QStringLiteral("meter")) continue;
        const int position = line.value("position").toInt();
        EXPECT_EQ(rows.count(position), 0u) << "meter at " << position << " twice";
        rows[position] = { line.value("meter").toString(), line.value("result").toString(),
            line.value("message").toString(), line.value("records_read").toInt() };
    }
    return rows;
}

// A row as one line, so that a difference names its meter and what it said.
std::string RowText(const ResultRow& row)
{
    const auto& [meter, result, message, records] = row;
    return QStringLiteral("%1 %2 (%3 records): %4").arg(meter, result).arg(records).arg(message).toStdString();
}

// Every file under `root`, by its path below it.
std::map<QString, QByteArray> FilesUnder(const QString& root)
{
    std::map<QString, QByteArray> files;
    for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        files[QDir(root).relativeFilePath(path)] = FileBytes(path);
    }
    return files;
}

TEST(FleetProcess, FiftyMetersWithMixedFaultsGiveTheSameRowsAndReportsOneByOneAndSixteenAtOnce)
{
    MixedFleet fleet;
    ASSERT_TRUE(fleet.ready());
    const QString oneByOne = fleet.dir.filePath(QStringLiteral("jobs1"));
    const QString sixteen = fleet.dir.filePath(QStringLiteral("jobs16"));

    const ReaderRun first = RunReader(ArchiveRun(fleet.targets, oneByOne, { "--jobs", "1", "--json-records" }));
    const ReaderRun second = RunReader(ArchiveRun(fleet.targets, sixteen, { "--jobs", "16", "--json-records" }));

    for (const ReaderRun* run : { &first, &second }) {
        EXPECT_EQ(run->code, 6) << run->err.toStdString();
        const std::vector<QJsonObject> lines = JsonLines(run->out);
        // Each meter's records come as lines of their own just before its line, which stays small.
        std::map<QString, std::vector<QJsonObject>> recordsOf;
        int meterLines = 0;
        for (const QJsonObject& line : lines) {
            const QString type = line.value("type").toString();
            if (type == QStringLiteral("record")) recordsOf[line.value("meter").toString()].push_back(line);
            if (type == QStringLiteral("meter")) {
                ++meterLines;
                EXPECT_FALSE(line.contains("records"));
                EXPECT_EQ(int(recordsOf[line.value("meter").toString()].size()),
                    line.value("values").toObject().value("records_read").toInt());
            }
        }
        EXPECT_EQ(meterLines, 50);
        ASSERT_FALSE(lines.empty());
        const QJsonObject& summary = lines.back();
        EXPECT_EQ(summary.value("type").toString(), QStringLiteral("summary"));
        EXPECT_EQ(summary.value("read").toInt(), MixedFleet::kGood);
        EXPECT_EQ(summary.value("failed").toInt(), 50 - MixedFleet::kGood);
        int records = 0;
        for (const auto& [position, row] : ResultRows(lines))
            records += std::get<3>(row);
        EXPECT_EQ(summary.value("records_read").toInt(), records);
        // The records read and the report's lines are two counts, each named.
        for (const QJsonObject& line : lines) {
            if (line.value("result").toString() != QStringLiteral("read")) continue;
            const QJsonObject values = line.value("values").toObject();
            EXPECT_EQ(values.value("records_read").toInt(), 30);
            EXPECT_EQ(values.value("report_lines").toInt(), 29);
            // The records themselves, oldest first, at the hourly archive's precision, each naming its meter.
            const std::vector<QJsonObject>& records = recordsOf[line.value("meter").toString()];
            ASSERT_EQ(records.size(), 30u);
            static const QRegularExpression hour(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:00$"));
            for (std::size_t i = 0; i < records.size(); ++i) {
                const QJsonObject& record = records[i];
                EXPECT_EQ(record.value("position").toInt(), line.value("position").toInt());
                EXPECT_TRUE(hour.match(record.value("device_time_local").toString()).hasMatch())
                    << record.value("device_time_local").toString().toStdString();
                if (i > 0) {
                    EXPECT_GE(record.value("forward_total_m3").toDouble(),
                        records[i - 1].value("forward_total_m3").toDouble());
                }
            }
        }
        // Off a terminal, one line on the error stream a finished meter.
        EXPECT_EQ(Lines(run->err).size(), 50) << run->err.toStdString();
    }
    const std::map<int, ResultRow> rows = ResultRows(JsonLines(first.out));
    ASSERT_EQ(rows.size(), 50u);
    const std::map<int, ResultRow> rowsAtSixteen = ResultRows(JsonLines(second.out));
    ASSERT_EQ(rowsAtSixteen.size(), 50u);
    for (const auto& [position, row] : rows)
        EXPECT_EQ(RowText(row), RowText(rowsAtSixteen.at(position))) << "meter at " << position;
    int closedMidArchive = 0;
    for (const auto& [position, row] : rows)
        if (std::get<1>(row) == QStringLiteral("instrument_failed") && std::get<3>(row) > 0) ++closedMidArchive;
    EXPECT_EQ(closedMidArchive, MixedFleet::kClosing);

    const std::map<QString, QByteArray> reports = FilesUnder(oneByOne);
    EXPECT_EQ(reports.size(), std::size_t(MixedFleet::kGood));
    EXPECT_EQ(reports, FilesUnder(sixteen));
    // Sixteen at once is not one by one in disguise: the silent meters wait side by side.
    const qint64 oneByOneMs = JsonLines(first.out).back().value("duration_ms").toInteger();
    const qint64 sixteenMs = JsonLines(second.out).back().value("duration_ms").toInteger();
    EXPECT_LT(sixteenMs, oneByOneMs);
}

TEST(FleetProcess, TheSummaryTableKeepsTheFileOrder)
{
    MixedFleet fleet;
    ASSERT_TRUE(fleet.ready());
    const ReaderRun run = RunReader(
        { QStringLiteral("current"), QStringLiteral("--targets"), fleet.targets, QStringLiteral("--timeout"),
            QString::number(kReplyTimeoutMs), QStringLiteral("--jobs"), QStringLiteral("32") });
    EXPECT_EQ(run.code, 6);
    const QStringList lines = Lines(run.out);
    int next = 0;
    for (const QString& line : lines) {
        if (!line.startsWith(QStringLiteral("meter")) || line.contains(QLatin1Char('['))) continue;
        EXPECT_TRUE(line.startsWith(QStringLiteral("meter%1 ").arg(next, 2, 10, QLatin1Char('0'))))
            << line.toStdString();
        ++next;
    }
    EXPECT_EQ(next, 50) << run.out.toStdString();
}

TEST(FleetProcess, MetersOnOneSharedBusAreNeverReadOverEachOther)
{
    QTemporaryDir dir;
    SimProcess bus(dir, Args({ "--rtu-pty", "--gateway", "1-4", "--latency-ms", "5" }));
    ASSERT_TRUE(bus.ready());
    ASSERT_EQ(bus.endpoints.size(), 4);
    QStringList lines;
    for (int unit = 1; unit <= 4; ++unit)
        lines << QStringLiteral("unit%1,serial:%2,9600,%1").arg(unit).arg(bus.endpoints[unit - 1]);
    const QString targets = dir.filePath(QStringLiteral("bus.csv"));
    ASSERT_TRUE(WriteFile(targets, lines.join(QLatin1Char('\n')).toUtf8()));

    const ReaderRun run = RunReader(ArchiveRun(targets, dir.filePath(QStringLiteral("out")), { "--jobs", "16" }));

    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    const std::vector<QJsonObject> results = JsonLines(run.out);
    ASSERT_EQ(results.size(), 5u);
    // One after another, in the file's order.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(results[i].value("meter").toString(), QStringLiteral("unit%1").arg(i + 1));
    const QString stats = bus.stop();
    EXPECT_EQ(StatsCount(stats, "overlaps"), 0) << stats.toStdString();
    EXPECT_EQ(StatsCount(stats, "badFrames"), 0) << stats.toStdString();
    EXPECT_GT(StatsCount(stats, "requests"), 4 * 30);
}

TEST(FleetProcess, CtrlCMidRunEndsTheMetersUnderWayAndStartsNoOther)
{
    QTemporaryDir dir;
    SimProcess fleetSim(dir, Args({ "--tcp", "0", "--meters", "20", "--latency-ms", "10" }));
    ASSERT_TRUE(fleetSim.ready());
    QStringList lines;
    for (int i = 0; i < 20; ++i)
        lines << QStringLiteral("m%1,tcp:%2").arg(i).arg(fleetSim.endpoints[i]);
    const QString targets = dir.filePath(QStringLiteral("fleet.csv"));
    ASSERT_TRUE(WriteFile(targets, lines.join(QLatin1Char('\n')).toUtf8()));
    const QString out = dir.filePath(QStringLiteral("out"));

    bool interrupted = false;
    const ReaderRun run
        = RunReader(ArchiveRun(targets, out, { "--jobs", "4" }), QStringLiteral("C"), [&](QProcess& process) {
              // A meter done, others under way.
              if (process.bytesAvailable() == 0) return false;
              interrupted = ::kill(pid_t(process.processId()), SIGINT) == 0;
              return true;
          });
    ASSERT_TRUE(interrupted);
    EXPECT_EQ(run.code, 130) << run.err.toStdString();
    // Every meter has its line, begun or not, and the summary comes last.
    const std::vector<QJsonObject> results = JsonLines(run.out);
    ASSERT_EQ(results.size(), 21u) << run.out.toStdString();
    EXPECT_EQ(ResultRows(results).size(), 20u);
    const QJsonObject summary = results.back();
    EXPECT_EQ(summary.value("type").toString(), QStringLiteral("summary"));
    EXPECT_EQ(summary.value("meters").toInt(), 20);
    EXPECT_GT(summary.value("not_started").toInt(), 0);
    EXPECT_GE(summary.value("read").toInt() + summary.value("stopped").toInt(), 1);
    EXPECT_EQ(summary.value("failed").toInt(), 0);
    // Only whole readings leave a report.
    const std::map<QString, QByteArray> reports = FilesUnder(out);
    EXPECT_EQ(int(reports.size()), summary.value("read").toInt());
}

TEST(FleetProcess, ASecondCtrlCEndsAtOnce)
{
    QTemporaryDir dir;
    SimProcess fleetSim(dir, Args({ "--tcp", "0", "--meters", "4", "--latency-ms", "3000" }));
    ASSERT_TRUE(fleetSim.ready());
    QStringList lines;
    for (int i = 0; i < 4; ++i)
        lines << QStringLiteral("m%1,tcp:%2").arg(i).arg(fleetSim.endpoints[i]);
    const QString targets = dir.filePath(QStringLiteral("fleet.csv"));
    ASSERT_TRUE(WriteFile(targets, lines.join(QLatin1Char('\n')).toUtf8()));

    int sent = 0;
    QElapsedTimer sinceFirst;
    const ReaderRun run = RunReader(
        { QStringLiteral("current"), QStringLiteral("--targets"), targets, QStringLiteral("--timeout"),
            QStringLiteral("10000") },
        QStringLiteral("C"),
        [&](QProcess& process) {
            if (sent == 0) {
                QTest::qWait(300); // every meter waits for its reply now
                ::kill(pid_t(process.processId()), SIGINT);
                sinceFirst.start();
                sent = 1;
                return false;
            }
            // Apart enough that the first has been taken, not merged with the second.
            if (sinceFirst.elapsed() < 200) return false;
            ::kill(pid_t(process.processId()), SIGINT);
            sent = 2;
            return true;
        },
        {}, true);
    EXPECT_EQ(sent, 2);
    // The replies under way would take nearly three seconds more; the second Ctrl-C does not wait for them.
    EXPECT_LT(sinceFirst.elapsed(), 1700);
    EXPECT_NE(run.code, 0);
}

TEST(FleetProcess, TwoShardsTogetherReadTheWholeFleetOnce)
{
    MixedFleet fleet;
    ASSERT_TRUE(fleet.ready());
    const QString whole = fleet.dir.filePath(QStringLiteral("whole"));
    const ReaderRun all = RunReader(ArchiveRun(fleet.targets, whole, {}));
    EXPECT_EQ(all.code, 6);

    // Both shards at once, as two hosts of a scheduler would run them.
    const QString shards = fleet.dir.filePath(QStringLiteral("shards"));
    QProcess second;
    second.setProcessEnvironment(JobEnvironment());
    second.start(ReaderProgram(), ArchiveRun(fleet.targets, shards, { "--shard", "2/2" }));
    const ReaderRun first = RunReader(ArchiveRun(fleet.targets, shards, { "--shard", "1/2" }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 60000));
    const QString secondOut = QString::fromUtf8(second.readAllStandardOutput());

    const std::map<int, ResultRow> firstRows = ResultRows(JsonLines(first.out));
    const std::map<int, ResultRow> secondRows = ResultRows(JsonLines(secondOut));
    EXPECT_EQ(firstRows.size(), 25u);
    EXPECT_EQ(secondRows.size(), 25u);
    for (const auto& [position, row] : firstRows)
        EXPECT_EQ(position % 2, 0) << position;
    for (const auto& [position, row] : secondRows)
        EXPECT_EQ(position % 2, 1) << position;
    std::map<int, ResultRow> together = firstRows;
    together.insert(secondRows.begin(), secondRows.end());
    EXPECT_EQ(together, ResultRows(JsonLines(all.out)));
    EXPECT_EQ(FilesUnder(shards), FilesUnder(whole));
}

TEST(FleetProcess, FarMoreJobsThanOpenFilesAllowedStillReadsTwoThousandMeters)
{
    QTemporaryDir dir;
    SimProcess fleetSim(dir, Args({ "--tcp", "0", "--meters", "2000" }));
    ASSERT_TRUE(fleetSim.ready());
    ASSERT_EQ(fleetSim.endpoints.size(), 2000);
    QStringList lines;
    for (int i = 0; i < 2000; ++i)
        lines << QStringLiteral("m%1,tcp:%2").arg(i).arg(fleetSim.endpoints[i]);
    const QString targets = dir.filePath(QStringLiteral("fleet.csv"));
    ASSERT_TRUE(WriteFile(targets, lines.join(QLatin1Char('\n')).toUtf8()));

    // 200 open files at most, and no raising them: 256 connections at once would not fit.
    const ReaderRun run = RunReader({ QStringLiteral("current"), QStringLiteral("--targets"), targets,
                                        QStringLiteral("--jobs"), QStringLiteral("256"), QStringLiteral("--json") },
        QStringLiteral("C"), {}, [](QProcess& process) {
            process.setChildProcessModifier([] {
                const rlimit limit { 200, 200 };
                ::setrlimit(RLIMIT_NOFILE, &limit);
            });
        });
    EXPECT_EQ(run.code, 0) << run.err.right(2000).toStdString();
    const std::vector<QJsonObject> results = JsonLines(run.out);
    ASSERT_EQ(results.size(), 2001u);
    EXPECT_EQ(results.back().value("read").toInt(), 2000);
    EXPECT_EQ(ResultRows(results).size(), 2000u);
}

TEST(FleetProcess, ABusWhoseDeviceDisappearsFailsItsMetersAndNoOther)
{
    QTemporaryDir dir;
    auto bus = std::make_unique<SimProcess>(dir, Args({ "--rtu-pty", "--gateway", "1-4", "--latency-ms", "20" }));
    SimProcess network(dir, Args({ "--tcp", "0", "--meters", "2", "--latency-ms", "20" }));
    ASSERT_TRUE(bus->ready() && network.ready());
    QStringList lines;
    for (int unit = 1; unit <= 4; ++unit)
        lines << QStringLiteral("bus%1,serial:%2,9600,%1").arg(unit).arg(bus->endpoints[unit - 1]);
    lines << QStringLiteral("net1,tcp:%1").arg(network.endpoints[0])
          << QStringLiteral("net2,tcp:%1").arg(network.endpoints[1]);
    const QString targets = dir.filePath(QStringLiteral("mixed.csv"));
    ASSERT_TRUE(WriteFile(targets, lines.join(QLatin1Char('\n')).toUtf8()));

    bool gone = false;
    const ReaderRun run = RunReader(ArchiveRun(targets, dir.filePath(QStringLiteral("out")), { "--jobs", "16" }),
        QStringLiteral("C"), [&](QProcess& process) {
            // The first bus meter is done: the bus goes, its device with it.
            if (!process.peek(process.bytesAvailable()).contains("\"bus1\"")) return false;
            bus.reset();
            gone = true;
            return true;
        });
    ASSERT_TRUE(gone);
    EXPECT_EQ(run.code, 6) << run.err.toStdString();
    const std::vector<QJsonObject> results = JsonLines(run.out);
    ASSERT_EQ(results.size(), 7u) << run.out.toStdString();
    EXPECT_EQ(JsonMeter(results, "bus1").value("result").toString(), QStringLiteral("read"));
    for (const char* name : { "bus2", "bus3", "bus4" }) {
        const QString result = JsonMeter(results, name).value("result").toString();
        EXPECT_TRUE(result == QStringLiteral("not_connected") || result == QStringLiteral("instrument_failed"))
            << name << ": " << result.toStdString();
    }
    // The meters on the network never waited for the bus.
    for (const char* name : { "net1", "net2" })
        EXPECT_EQ(JsonMeter(results, name).value("result").toString(), QStringLiteral("read")) << name;
}

} // namespace
