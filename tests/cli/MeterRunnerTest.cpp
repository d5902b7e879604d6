// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliTestSupport.h"
#include "ScriptedMeterReader.h"

#include "cli/MeterRunner.h"
#include "common/AwaitTask.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <limits>

using namespace clitest;
using Script = ScriptedMeterReader::Script;

namespace {

// Type 1 marks a meter that is not on a serial line; the tests set Type 0 together with
// serialDevice for bus meters. This keeps a bare Meter off any serial line.
MeterTarget Meter(const char* name)
{
    MeterTarget meter;
    meter.name = QString::fromUtf8(name);
    meter.settings.Type = 1;
    return meter;
}

// The meters in this order, one after another (--jobs 1).
ReadOptions ManyMeters(std::initializer_list<const char*> names, ReadCommand command = ReadCommand::Current)
{
    // Each meter's position is its index in the list, which EndingOrder checks against the index
    // RunMeters passes with each end.
    ReadOptions options;
    options.manyMeters = true;
    options.jobs = 1;
    options.request.command = command;
    for (const char* name : names) {
        options.meters.push_back(Meter(name));
        options.meters.back().position = int(options.meters.size()) - 1;
    }
    return options;
}

// A clock that moves on a fixed step each time it is read.
MonotonicClock SteppingClock(qint64 stepMs)
{
    // The counter lives behind a shared pointer, so every copy of the clock advances the same
    // time. Each call adds the step before returning it, so with 1500 the first read gives 1500
    // and a meter read between two calls spans 1.5 s.
    auto now = std::make_shared<qint64>(0);
    return [now, stepMs] { return *now += stepMs; };
}

// Notes the order in which meters end; shows no progress.
class EndingOrder : public RunObserver {
public:
    // Every meter gets the same progress writer, silent and writing into a string, so no output
    // reaches the test's terminal.
    ReadingProgress& meterStarted(const MeterTarget&, std::size_t) override { return progress_; }
    void meterEnded(const MeterSummary& row, std::size_t index) override
    {
        ended << row.name;
        // A row's position must match the index it is reported under, even when meters end out of
        // file order.
        EXPECT_EQ(row.position, int(index));
    }
    QStringList ended;

private:
    // The declaration order is needed: stream_ writes into text_ and progress_ writes into
    // stream_, and members are built in the order they are declared.
    QString text_;
    QTextStream stream_ { &text_ };
    ReadingProgress progress_ { stream_, ProgressStyle::Silent };
};

class MeterRunnerTest : public ::testing::Test {
protected:
    // Await blocks until the RunMeters task ends. The defaults are a 1.5 s clock step and a limit
    // of 1024 open files, far above what these runs need.
    std::vector<MeterSummary> run(
        const ReadOptions& options, const MonotonicClock& clock = SteppingClock(1500), long openFileLimit = 1024)
    {
        return Await(RunMeters(options, reader_.factory(), observer_, stop_, clock, openFileLimit));
    }

    ScriptedMeterReader reader_;
    EndingOrder observer_;
    StopRequest stop_;
};

TEST_F(MeterRunnerTest, GoesOnAfterAFailedMeterAndDisconnectsEachOne)
{
    // Meter b fails at connect, while c connects but its reading fails. The expected calls show
    // that b still gets a disconnect, only never a read.
    reader_.scripts[QStringLiteral("a")].outcome = ReadOutcome(0);
    reader_.scripts[QStringLiteral("b")].connectFailure
        = ConnectFailure { QStringLiteral("No such file or directory"), false };
    reader_.scripts[QStringLiteral("c")].outcome
        = FailedOutcome(MeterResult::InstrumentFailed, QStringLiteral("Устройство не отвечает!"));
    reader_.scripts[QStringLiteral("d")].outcome = ReadOutcome(0);

    const std::vector<MeterSummary> rows = run(ManyMeters({ "a", "b", "c", "d" }));

    EXPECT_EQ(reader_.calls,
        QStringList({ QStringLiteral("connect a"), QStringLiteral("read a"), QStringLiteral("disconnect a"),
            QStringLiteral("connect b"), QStringLiteral("disconnect b"), QStringLiteral("connect c"),
            QStringLiteral("read c"), QStringLiteral("disconnect c"), QStringLiteral("connect d"),
            QStringLiteral("read d"), QStringLiteral("disconnect d") }));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].outcome.result, MeterResult::Read);
    EXPECT_EQ(rows[1].outcome.result, MeterResult::NotConnected);
    EXPECT_EQ(rows[1].outcome.message, QStringLiteral("No such file or directory"));
    EXPECT_EQ(rows[2].outcome.result, MeterResult::InstrumentFailed);
    EXPECT_EQ(rows[2].outcome.message, QStringLiteral("Устройство не отвечает!"));
    EXPECT_EQ(rows[3].outcome.result, MeterResult::Read);
    EXPECT_EQ(rows[2].name, QStringLiteral("c"));
    // Inside --targets, any failed meter gives SomeMetersFailed, even though a and d were read.
    EXPECT_EQ(RunExitCode(rows, true), ExitCode::SomeMetersFailed);
}

TEST_F(MeterRunnerTest, EachRowTimesItsOwnMeter)
{
    reader_.scripts[QStringLiteral("a")].outcome = ReadOutcome(24);
    const std::vector<MeterSummary> rows = run(ManyMeters({ "a", "b" }), SteppingClock(1500));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_DOUBLE_EQ(rows[0].seconds, 1.5);
    EXPECT_DOUBLE_EQ(rows[1].seconds, 1.5);
    EXPECT_EQ(rows[0].outcome.records, 24);
}

TEST_F(MeterRunnerTest, AllReadGivesZero)
{
    reader_.scripts[QStringLiteral("a")].outcome = ReadOutcome(1);
    reader_.scripts[QStringLiteral("b")].outcome = ReadOutcome(2);
    EXPECT_EQ(RunExitCode(run(ManyMeters({ "a", "b" })), true), ExitCode::AllRead);
}

TEST_F(MeterRunnerTest, ACtrlCDuringAMeterLeavesTheRestUnread)
{
    // Meter b asks for a stop from inside its own read. Meter a before it ends as read, and c
    // after it must never start.
    reader_.scripts[QStringLiteral("a")].outcome = ReadOutcome(5);
    reader_.scripts[QStringLiteral("b")].duringRead = [](StopRequest& stop) { stop.request(); };
    reader_.scripts[QStringLiteral("b")].outcome = FailedOutcome(MeterResult::Stopped, QString());
    reader_.scripts[QStringLiteral("c")].outcome = ReadOutcome(5);

    const std::vector<MeterSummary> rows = run(ManyMeters({ "a", "b", "c" }));

    // The meter being read finishes its turn, modem hang-up included.
    EXPECT_EQ(reader_.calls.last(), QStringLiteral("disconnect b"));
    EXPECT_FALSE(reader_.calls.contains(QStringLiteral("connect c")));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].outcome.result, MeterResult::Stopped);
    // A meter cut off by the stop is NotStarted and has no time at all, not one clock step.
    EXPECT_EQ(rows[2].outcome.result, MeterResult::NotStarted);
    EXPECT_DOUBLE_EQ(rows[2].seconds, 0.0);
    EXPECT_EQ(RunExitCode(rows, true), ExitCode::Stopped);
}

TEST_F(MeterRunnerTest, AStopListenerHearsTheRequestOnce)
{
    // A second request is ignored by the listener. A stop asked for before the run starts leaves
    // every meter NotStarted without any reader call.
    int heard = 0;
    stop_.onRequest([&] { ++heard; });
    stop_.request();
    stop_.request();
    EXPECT_TRUE(stop_.requested());
    EXPECT_EQ(heard, 1);
    const std::vector<MeterSummary> rows = run(ManyMeters({ "a" }));
    EXPECT_TRUE(reader_.calls.isEmpty());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].outcome.result, MeterResult::NotStarted);
}

TEST_F(MeterRunnerTest, ReportsGoIntoEachMetersOwnFolder)
{
    QTemporaryDir out;
    // The name "../escape" holds a path step. Each meter folder's canonical parent must still be
    // the output folder, so no name can lead a report out of it.
    ReadOptions options = ManyMeters({ "boiler", "../escape" }, ReadCommand::Archive);
    options.outDir = out.path();
    reader_.scripts[QStringLiteral("boiler")].outcome = ReadOutcome(3);
    reader_.scripts[QStringLiteral("../escape")].outcome = ReadOutcome(3);

    run(options);

    ASSERT_EQ(reader_.outputDirs.size(), 2);
    for (const QString& dir : reader_.outputDirs) {
        EXPECT_TRUE(QFileInfo(dir).isDir()) << dir.toStdString();
        EXPECT_EQ(
            QFileInfo(QFileInfo(dir).canonicalFilePath()).dir().canonicalPath(), QDir(out.path()).canonicalPath());
    }
    EXPECT_EQ(QFileInfo(reader_.outputDirs[0]).fileName(), QStringLiteral("boiler"));
}

TEST_F(MeterRunnerTest, ReadingsWithoutReportsMakeNoFolders)
{
    QTemporaryDir out;
    // Clock readings write no report, so no per-meter folder may be made even with --out given.
    ReadOptions options = ManyMeters({ "boiler" }, ReadCommand::Clock);
    options.outDir = out.path();
    reader_.scripts[QStringLiteral("boiler")].outcome = ReadOutcome(0);
    run(options);
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(MeterRunnerTest, AFolderThatCannotBeMadeFailsTheMeterWithoutConnecting)
{
    QTemporaryDir out;
    // A regular file holds the name the boiler's folder needs. The meter ends as WriteFailed,
    // naming the path, before any connect, and pump after it is still read.
    ASSERT_TRUE(WriteFile(out.filePath(QStringLiteral("boiler")), "a file where the folder should go"));
    ReadOptions options = ManyMeters({ "boiler", "pump" }, ReadCommand::Archive);
    options.outDir = out.path();
    reader_.scripts[QStringLiteral("pump")].outcome = ReadOutcome(3);

    const std::vector<MeterSummary> rows = run(options);

    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].outcome.result, MeterResult::WriteFailed);
    EXPECT_TRUE(rows[0].outcome.message.contains(QStringLiteral("boiler")));
    EXPECT_FALSE(reader_.calls.contains(QStringLiteral("connect boiler")));
    EXPECT_EQ(rows[1].outcome.result, MeterResult::Read);
}

TEST_F(MeterRunnerTest, ASingleMeterWritesIntoTheOutputFolderItself)
{
    QTemporaryDir out;
    ReadOptions options;
    options.request.command = ReadCommand::Archive;
    options.outDir = out.path();
    // A single meter is not marked manyMeters and has an empty name, so its script is keyed by the
    // empty string. Its reports go into outDir itself, with no folder of its own.
    options.meters = { Meter("") };
    reader_.scripts[QString()].outcome = ReadOutcome(2);
    run(options);
    EXPECT_EQ(reader_.outputDirs, QStringList({ out.path() }));
}

// The exit code one meter's result gives a single-meter run; runs under --targets are checked in
// the same test.
struct SingleMeterCode {
    const char* name;
    MeterResult result;
    ExitCode code;
};

// The case's name, not its bytes, in test listings.
void PrintTo(const SingleMeterCode& c, std::ostream* os)
{
    *os << c.name;
}

const SingleMeterCode kSingleMeterCodes[] = {
    { "read", MeterResult::Read, ExitCode::AllRead },
    { "not_connected", MeterResult::NotConnected, ExitCode::NotConnected },
    { "instrument_failed", MeterResult::InstrumentFailed, ExitCode::InstrumentFailed },
    { "write_failed", MeterResult::WriteFailed, ExitCode::WriteFailed },
    { "stopped", MeterResult::Stopped, ExitCode::Stopped },
};

class SingleMeterExitCode : public ::testing::TestWithParam<SingleMeterCode> { };

TEST_P(SingleMeterExitCode, FollowsItsResult)
{
    MeterSummary row;
    row.outcome.result = GetParam().result;
    EXPECT_EQ(RunExitCode({ row }, false), GetParam().code);
    // Within --targets any failure is "some meters failed", a stop stays a stop.
    const ExitCode many = RunExitCode({ row }, true);
    if (GetParam().result == MeterResult::Read)
        EXPECT_EQ(many, ExitCode::AllRead);
    else if (GetParam().result == MeterResult::Stopped)
        EXPECT_EQ(many, ExitCode::Stopped);
    else
        EXPECT_EQ(many, ExitCode::SomeMetersFailed);
}

INSTANTIATE_TEST_SUITE_P(MeterRunner, SingleMeterExitCode, ::testing::ValuesIn(kSingleMeterCodes),
    [](const ::testing::TestParamInfo<SingleMeterCode>& info) { return std::string(info.param.name); });

// Meters each on its own TCP endpoint, so that any of them may be read at once.
ReadOptions SeparateMeters(int count, int jobs)
{
    // Port 1502 + i gives each meter its own endpoint, so no two share a line and all may run at
    // once, up to jobs.
    ReadOptions options;
    options.manyMeters = true;
    options.jobs = jobs;
    for (int i = 0; i < count; ++i) {
        MeterTarget meter = Meter("");
        meter.name = QStringLiteral("m%1").arg(i);
        meter.settings.EthernetPort = 1502 + i;
        meter.position = i;
        options.meters.push_back(meter);
    }
    return options;
}

TEST_F(MeterRunnerTest, ReadsAtMostJobsMetersAtOnceAndKeepsTheFileOrderInTheRows)
{
    ReadOptions options = SeparateMeters(10, 3);
    // Worked read times: meter 0 takes 15 ms, 1 takes 10, 2 takes 5 and 3 takes 20. With three
    // running at once, ends come out of file order while rows must not.
    for (int i = 0; i < 10; ++i) {
        Script& script = reader_.scripts[options.meters[i].name];
        script.outcome = ReadOutcome(i + 1);
        script.readMs = 5 + 5 * ((10 - i) % 4); // later meters often end first
    }
    const std::vector<MeterSummary> rows = run(options);

    // mostConnected shows that no more than jobs readers were connected at a time. readersAlive at
    // zero shows that every reader made was destroyed by the run's end.
    EXPECT_EQ(reader_.mostConnected, 3);
    EXPECT_EQ(reader_.readersAlive, 0);
    ASSERT_EQ(rows.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(rows[i].name, options.meters[i].name);
        EXPECT_EQ(rows[i].outcome.records, i + 1);
        EXPECT_EQ(rows[i].outcome.result, MeterResult::Read);
        EXPECT_TRUE(rows[i].startedAt.isValid());
    }
    // They did overlap: the order of their ends is not the file's.
    QStringList fileOrder;
    for (const MeterTarget& meter : options.meters)
        fileOrder << meter.name;
    EXPECT_NE(observer_.ended, fileOrder);
}

TEST_F(MeterRunnerTest, JobsFarAboveTheMetersReadsThemAllAtOnce)
{
    // With 10000 jobs for 4 meters, all four are connected together, which proves the count is
    // capped by the meters, not by the jobs.
    ReadOptions options = SeparateMeters(4, 10000);
    for (const MeterTarget& meter : options.meters)
        reader_.scripts[meter.name] = { std::nullopt, ReadOutcome(1), {}, 20, {} };
    const std::vector<MeterSummary> rows = run(options);
    EXPECT_EQ(reader_.mostConnected, 4);
    EXPECT_EQ(RunExitCode(rows, true), ExitCode::AllRead);
}

TEST_F(MeterRunnerTest, MetersOnOneSerialLineTakeTurnsWhileOthersGoOn)
{
    QTemporaryDir dir;
    // One bus under two names: the device and a link to it, as /dev/serial/by-id gives.
    const QString device = dir.filePath(QStringLiteral("ttyBUS"));
    // The device is only an empty regular file reached under two names. Meters 0 and 2 use it
    // directly, while 3 and 5 use the link. The runner must see through the link, or 3 and 5 could
    // overlap 0 and 2.
    ASSERT_TRUE(WriteFile(device, ""));
    const QString alias = dir.filePath(QStringLiteral("by-id-bus"));
    ASSERT_TRUE(QFile::link(device, alias));
    ReadOptions options = SeparateMeters(6, 16);
    for (int i : { 0, 2, 3, 5 }) {
        options.meters[i].settings.Type = 0;
        options.meters[i].serialDevice = i % 2 ? alias : device;
    }
    for (const MeterTarget& meter : options.meters)
        reader_.scripts[meter.name] = { std::nullopt, ReadOutcome(1), {}, 15, {} };

    const std::vector<MeterSummary> rows = run(options);

    // Between a bus meter's connect and its disconnect no other bus meter connects.
    const QStringList bus { "m0", "m2", "m3", "m5" };
    QString onTheBus;
    QStringList busOrder;
    // Each call is "step name". The first space-separated section is the step and the rest is the
    // meter's name. Calls of the TCP meters m1 and m4 are skipped.
    for (const QString& call : reader_.calls) {
        const QString step = call.section(QLatin1Char(' '), 0, 0);
        const QString name = call.section(QLatin1Char(' '), 1);
        if (!bus.contains(name)) continue;
        if (step == QStringLiteral("connect")) {
            EXPECT_TRUE(onTheBus.isEmpty()) << name.toStdString() << " while " << onTheBus.toStdString();
            onTheBus = name;
            busOrder << name;
        } else if (step == QStringLiteral("disconnect")) {
            onTheBus.clear();
        }
    }
    EXPECT_EQ(busOrder, bus); // in the file's order
    // The two TCP meters and the bus went on side by side.
    EXPECT_EQ(reader_.mostConnected, 3);
    EXPECT_EQ(RunExitCode(rows, true), ExitCode::AllRead);
}

TEST_F(MeterRunnerTest, ACtrlCLetsTheMetersUnderWayEndAndStartsNoOther)
{
    // With two jobs, m0 and m1 run together when m1 requests the stop. Only those two ever
    // disconnect, and m2 to m5 stay unconnected.
    ReadOptions options = SeparateMeters(6, 2);
    for (const MeterTarget& meter : options.meters)
        reader_.scripts[meter.name] = { std::nullopt, ReadOutcome(3), {}, 30, {} };
    reader_.scripts[QStringLiteral("m1")].duringRead = [](StopRequest& stop) { stop.request(); };

    const std::vector<MeterSummary> rows = run(options);

    // m0 was under way with m1 and ends its reading; nothing after them begins.
    EXPECT_FALSE(reader_.calls.contains(QStringLiteral("connect m2")));
    EXPECT_EQ(reader_.calls.filter(QStringLiteral("disconnect")).size(), 2);
    EXPECT_EQ(reader_.readersAlive, 0);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].outcome.result, MeterResult::Read);
    for (std::size_t i = 2; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].outcome.result, MeterResult::NotStarted) << i;
        // A meter that never began has no valid start time. The observer still sees its end, so
        // all six rows reach it.
        EXPECT_FALSE(rows[i].startedAt.isValid());
    }
    EXPECT_EQ(observer_.ended.size(), 6);
    EXPECT_EQ(RunExitCode(rows, true), ExitCode::Stopped);
}

TEST_F(MeterRunnerTest, AnEmptyShardEndsAtOnceWithNoRows)
{
    // A run with no meters gives no rows. An empty list of rows counts as all read.
    ReadOptions options = SeparateMeters(0, 16);
    EXPECT_TRUE(run(options).empty());
    EXPECT_EQ(RunExitCode({}, true), ExitCode::AllRead);
}

TEST(ConcurrentMeters, JobsStayWithinTheOpenFileLimit)
{
    struct Case {
        int jobs;
        long limit;
        int expected;
    };
    // The cases show the result never passes jobs and falls from 256 to 240 under a 1024 limit. It
    // never drops below 1 even with a limit of 10, and the largest long limit returns jobs
    // unchanged.
    for (const Case& c : { Case { 16, 1024, 16 }, Case { 256, 1024, 240 }, Case { 256, 524288, 256 }, Case { 8, 10, 1 },
             Case { 10000, std::numeric_limits<long>::max(), 10000 } })
        EXPECT_EQ(ConcurrentMeters(c.jobs, c.limit), c.expected) << c.jobs << " within " << c.limit;
}

TEST(LineKey, OneBusOrEndpointIsOneLine)
{
    // Host names that differ only in letter case are one line, while a different port makes
    // another. A serial device never shares a key with a network endpoint.
    MeterTarget a = Meter("a");
    a.settings.IP_Addr = QStringLiteral("Meter-7.Example");
    MeterTarget b = a;
    b.settings.IP_Addr = QStringLiteral("meter-7.example");
    EXPECT_EQ(LineKey(a), LineKey(b));
    b.settings.EthernetPort = 503;
    EXPECT_NE(LineKey(a), LineKey(b));
    MeterTarget serial = Meter("s");
    serial.settings.Type = 0;
    serial.serialDevice = QStringLiteral("/dev/ttyS0");
    EXPECT_NE(LineKey(serial), LineKey(a));
}

} // namespace

namespace {

// Notes, besides the order of the ends, which meters were held for another try.
class RetryNotes : public EndingOrder {
public:
    void meterToRetry(const MeterSummary& row, std::size_t) override
    {
        // Each hold is noted as name#attempts, e.g. "d#2" when d is held after its second attempt.
        held << QStringLiteral("%1#%2").arg(row.name).arg(row.attempts);
    }
    QStringList held;
};

QJsonArray Records(std::initializer_list<int> indexes)
{
    // Archive records are reduced to their index field, enough to tell which records an attempt
    // carried.
    QJsonArray records;
    for (const int index : indexes)
        records.append(QJsonObject { { QStringLiteral("index"), index } });
    return records;
}

// The meters connected to, in order.
QStringList Connects(const QStringList& calls)
{
    QStringList names;
    for (const QString& call : calls)
        if (call.startsWith(QLatin1String("connect "))) names << call.mid(8);
    return names;
}

class MeterRetryTest : public ::testing::Test {
protected:
    std::vector<MeterSummary> run(const ReadOptions& options)
    {
        return Await(RunMeters(options, reader_.factory(), notes_, stop_, SteppingClock(10), 1024));
    }

    ScriptedMeterReader reader_;
    RetryNotes notes_;
    StopRequest stop_;
};

// The third argument marks a failure that may be retried. b, failing with it, is read again, while
// c, failing with false, is not.
const MeterOutcome kNoAnswer = FailedOutcome(MeterResult::InstrumentFailed, QStringLiteral("Нет ответа"), true);

// Only the meters whose line failed are read again, after the whole round and
// in the targets file's order; each ends once, with its last attempt.
TEST_F(MeterRetryTest, OnlyMetersWhoseLineFailedAreReadAgainAtTheRoundsEnd)
{
    // Worked run: round one connects a to e, holding b and d. Retry one reads b and holds d again,
    // and retry two fails d for good, giving "a b c d e b d d". Meters a, c and e end in round
    // one, ahead of b and d. e's connect failure carries false, so it is not retried.
    ReadOptions options = ManyMeters({ "a", "b", "c", "d", "e" });
    options.retryRounds = 2;
    options.retryDelayMs = 20;
    reader_.scripts[QStringLiteral("a")].outcome = ReadOutcome(0);
    // Comes back on the first retry.
    reader_.scripts[QStringLiteral("b")].firstOutcomes = { kNoAnswer };
    reader_.scripts[QStringLiteral("b")].outcome = ReadOutcome(0);
    // The instrument refuses: the same next time.
    reader_.scripts[QStringLiteral("c")].outcome
        = FailedOutcome(MeterResult::InstrumentFailed, QStringLiteral("Исключение 2"), false);
    // Never comes back: three attempts in all.
    reader_.scripts[QStringLiteral("d")].connectFailure = ConnectFailure { QStringLiteral("Connection refused"), true };
    reader_.scripts[QStringLiteral("e")].connectFailure
        = ConnectFailure { QStringLiteral("No such file or directory"), false };

    const std::vector<MeterSummary> rows = run(options);

    EXPECT_EQ(Connects(reader_.calls).join(u' ').toStdString(), "a b c d e b d d");
    EXPECT_EQ(notes_.held, QStringList({ QStringLiteral("b#1"), QStringLiteral("d#1"), QStringLiteral("d#2") }));
    EXPECT_EQ(notes_.ended,
        QStringList({ QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("e"), QStringLiteral("b"),
            QStringLiteral("d") }));
    ASSERT_EQ(rows.size(), 5u);
    // Rows stay in file order whatever the ending order, each with its final result and its number
    // of attempts. d has three: one plus two retry rounds.
    const std::vector<std::pair<MeterResult, int>> expected { { MeterResult::Read, 1 }, { MeterResult::Read, 2 },
        { MeterResult::InstrumentFailed, 1 }, { MeterResult::NotConnected, 3 }, { MeterResult::NotConnected, 1 } };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].outcome.result, expected[i].first) << rows[i].name.toStdString();
        EXPECT_EQ(rows[i].attempts, expected[i].second) << rows[i].name.toStdString();
    }
    EXPECT_EQ(reader_.readersAlive, 0);
    EXPECT_EQ(RunExitCode(rows, true), ExitCode::SomeMetersFailed);
}

TEST_F(MeterRetryTest, WithoutRetryAFailedLineEndsTheMeterAtOnce)
{
    // retryRounds is not set here. A failure that could be retried ends the meter after one
    // attempt, and no hold is reported.
    ReadOptions options = ManyMeters({ "a" });
    reader_.scripts[QStringLiteral("a")].firstOutcomes = { kNoAnswer };
    reader_.scripts[QStringLiteral("a")].outcome = ReadOutcome(0);
    const std::vector<MeterSummary> rows = run(options);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].outcome.result, MeterResult::InstrumentFailed);
    EXPECT_EQ(rows[0].attempts, 1);
    EXPECT_TRUE(notes_.held.isEmpty());
}

// What an attempt read before its line failed and what the next read again go
// out once each, with the meter's end.
TEST_F(MeterRetryTest, RecordsOfEveryAttemptEndTheMeterOnceEach)
{
    // The first attempt brings records 29 to 27 before its line fails, and the retry brings 29 to
    // 25. The hold sees the partial set, and the meter's end sees the whole one.
    ReadOptions options = ManyMeters({ "a" }, ReadCommand::Archive);
    options.retryRounds = 1;
    options.retryDelayMs = 0;
    MeterOutcome cut = kNoAnswer;
    cut.archiveRecords = Records({ 29, 28, 27 });
    MeterOutcome whole = ReadOutcome(5);
    whole.archiveRecords = Records({ 29, 28, 27, 26, 25 });
    reader_.scripts[QStringLiteral("a")].firstOutcomes = { cut };
    reader_.scripts[QStringLiteral("a")].outcome = whole;

    // The observer sees the rows before the run drops their records.
    class RecordsSeen : public RetryNotes {
    public:
        void meterEnded(const MeterSummary& row, std::size_t index) override
        {
            RetryNotes::meterEnded(row, index);
            ended = row.outcome.archiveRecords;
        }
        void meterToRetry(const MeterSummary& row, std::size_t index) override
        {
            RetryNotes::meterToRetry(row, index);
            heldRecords = row.outcome.archiveRecords;
        }
        QJsonArray ended;
        QJsonArray heldRecords;
    } seen;
    const std::vector<MeterSummary> rows
        = Await(RunMeters(options, reader_.factory(), seen, stop_, SteppingClock(10), 1024));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].attempts, 2);
    EXPECT_EQ(seen.heldRecords, Records({ 29, 28, 27 }));
    EXPECT_EQ(seen.ended, Records({ 29, 28, 27, 26, 25 }));
    EXPECT_EQ(seen.held, QStringList({ QStringLiteral("a#1") }));
}

// Ctrl-C in the pause before a retry ends the run there: the held meter ends
// as stopped, saying why it was held, and the run's code is the stop's.
TEST_F(MeterRetryTest, AStopInThePauseEndsTheHeldMetersAsStopped)
{
    ReadOptions options = ManyMeters({ "a", "b" });
    options.retryRounds = 3;
    // The pause before a retry is a minute, but the stop comes after 50 ms. Ending well under ten
    // seconds shows the pause is cut short, not waited out.
    options.retryDelayMs = 60000;
    reader_.scripts[QStringLiteral("a")].outcome = ReadOutcome(0);
    reader_.scripts[QStringLiteral("b")].outcome = kNoAnswer;
    QTimer::singleShot(50, [this] { stop_.request(); });
    QElapsedTimer elapsed;
    elapsed.start();

    const std::vector<MeterSummary> rows = run(options);

    EXPECT_LT(elapsed.elapsed(), 10000);
    EXPECT_EQ(Connects(reader_.calls).join(u' ').toStdString(), "a b");
    ASSERT_EQ(rows.size(), 2u);
    // The held meter ends as Stopped, with a message that begins with the reason it was held. No
    // retry connect follows.
    EXPECT_EQ(rows[1].outcome.result, MeterResult::Stopped);
    EXPECT_TRUE(rows[1].outcome.message.startsWith(QStringLiteral("Нет ответа")))
        << rows[1].outcome.message.toStdString();
    EXPECT_EQ(notes_.ended, QStringList({ QStringLiteral("a"), QStringLiteral("b") }));
    EXPECT_EQ(RunExitCode(rows, true), ExitCode::Stopped);
}

} // namespace
