#include "CliTestSupport.h"
#include "ScriptedMeterReader.h"

#include "cli/MeterRunner.h"
#include "common/AwaitTask.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace clitest;

namespace {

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
    auto now = std::make_shared<qint64>(0);
    return [now, stepMs] { return *now += stepMs; };
}

// Notes the order in which meters end; shows no progress.
class EndingOrder : public RunObserver {
public:
    ReadingProgress& meterStarted(const MeterTarget&, std::size_t) override { return progress_; }
    void meterEnded(const MeterSummary& row, std::size_t index) override
    {
        ended << row.name;
        EXPECT_EQ(row.position, int(index));
    }
    QStringList ended;

private:
    QString text_;
    QTextStream stream_ { &text_ };
    ReadingProgress progress_ { stream_, ProgressStyle::Silent };
};

class MeterRunnerTest : public ::testing::Test {
protected:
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
    reader_.scripts[QStringLiteral("a")].outcome = ReadOutcome(0);
    reader_.scripts[QStringLiteral("b")].connectFailure = QStringLiteral("No such file or directory");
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
    EXPECT_EQ(rows[2].outcome.result, MeterResult::NotStarted);
    EXPECT_DOUBLE_EQ(rows[2].seconds, 0.0);
    EXPECT_EQ(RunExitCode(rows, true), ExitCode::Stopped);
}

TEST_F(MeterRunnerTest, AStopListenerHearsTheRequestOnce)
{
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
    ReadOptions options = ManyMeters({ "boiler" }, ReadCommand::Clock);
    options.outDir = out.path();
    reader_.scripts[QStringLiteral("boiler")].outcome = ReadOutcome(0);
    run(options);
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(MeterRunnerTest, AFolderThatCannotBeMadeFailsTheMeterWithoutConnecting)
{
    QTemporaryDir out;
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
    options.meters = { Meter("") };
    reader_.scripts[QString()].outcome = ReadOutcome(2);
    run(options);
    EXPECT_EQ(reader_.outputDirs, QStringList({ out.path() }));
}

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

} // namespace
