// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliTestSupport.h"
#include "SimulatedMeter.h"
#include "archive/ArchiveReportFormat.h"
#include "instrument/CurrentData.h"
#include "text/Cp1251.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Archive readings through the real mirat-read against a simulated meter that
// misbehaves as a real line does: replies later than their time-out, replies
// split across it, stray identifiers. Whatever the faults, the run either
// says it failed or its report is byte for byte the fault-free one: never a
// record under a wrong index.

using namespace clitest;

namespace {

constexpr int kIntegrityTimeoutMs = 250;

struct FaultCase {
    const char* name;
    Route route;
    int records;
    std::function<void(sim::FaultPlan&)> faults;
};

void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.name;
}

sim::Scenario MeterWith(int hourlyRecords, const FaultCase& c)
{
    sim::Scenario scenario = StillScenario();
    auto& hourly = scenario.instrument.archive(sim::ArchiveKind::Hourly);
    const auto model = sim::ArchiveEntry::decode(hourly.back());
    hourly.clear();
    for (int index = 0; index < hourlyRecords; ++index) {
        sim::ArchiveEntry entry = model;
        entry.hour = static_cast<std::uint8_t>(index % 24);
        entry.day = static_cast<std::uint8_t>(1 + index / 24 % 28);
        entry.forwardTotal += 1000LL * index + index % 7;
        entry.reverseTotal += index % 5;
        entry.workTimeSeconds += 3600 * index;
        entry.failureCount = static_cast<std::uint16_t>(index % 9);
        hourly.push_back(entry.encode());
    }
    c.faults(scenario.faults);
    return scenario;
}

class ArchiveUnderFaults : public ::testing::TestWithParam<FaultCase> { };

TEST_P(ArchiveUnderFaults, TheReportIsTheFaultFreeOneOrTheRunSaysItFailed)
{
    const FaultCase& c = GetParam();
    SimulatedMeter meter(c.route, MeterWith(c.records, c));
    ASSERT_TRUE(meter.isValid());
    QTemporaryDir out;
    QTemporaryDir expectedDir;
    QStringList arguments = Args({ "archive", "hourly", "--out" }) << out.path() << meter.connectionArgs();
    arguments << QStringLiteral("--timeout") << QString::number(kIntegrityTimeoutMs);
    const ReaderRun run = RunReader(arguments);

    const CurrentData data = DecodeCurrentData(Span(RegisterBytes(meter.instrument().readInput(0x1000, 45))));
    const QByteArray expected = ExpectedArchiveReport(meter.instrument(), sim::ArchiveKind::Hourly, 0, c.records,
        { data.SerialNumber, data.ForwardDecimals, data.ReverseDecimals }, expectedDir.path());
    ASSERT_FALSE(expected.isEmpty());
    const QString report = QDir(out.path()).filePath(ArchiveReportFileName(::ArchiveKind::Hourly, data.SerialNumber));
    const sim::MeterStats stats = meter.sim().totalStats();
    ASSERT_EQ(run.code, 0) << run.err.toStdString() << "\n" << stats.line().toStdString();
    const QList<QByteArray> lines = FileBytes(report).split('\n');
    const QList<QByteArray> expectedLines = expected.split('\n');
    EXPECT_EQ(lines.size(), expectedLines.size());
    for (qsizetype i = 0; i < std::min(lines.size(), expectedLines.size()); ++i)
        ASSERT_EQ(FromCp1251(lines[i]).toStdString(), FromCp1251(expectedLines[i]).toStdString())
            << "line " << i + 1 << " differs; " << stats.line().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Faults, ArchiveUnderFaults,
    ::testing::Values(
        // A reply that comes after its time-out on the serial line; the meter
        // answers the requests that came meanwhile in their turn, each a little later.
        FaultCase { "SerialEveryFourthReplyLate", Route::Pty, 24,
            [](sim::FaultPlan& f) {
                f.replyDelayMs = 20;
                f.lateEvery = 4;
                f.lateMs = kIntegrityTimeoutMs + 120;
            } },
        // A reply cut by the time-out on Modbus TCP: its tail comes while the next request waits.
        FaultCase { "TcpEveryFifthReplySplitAcrossTheTimeout", Route::Tcp, 24,
            [](sim::FaultPlan& f) {
                f.replyDelayMs = 20;
                f.splitEvery = 5;
                f.splitAt = 20;
                f.tcpSplitPauseMs = kIntegrityTimeoutMs + 60;
            } },
        FaultCase { "TcpEveryFifthReplySplitInsideItsHeaderAcrossTheTimeout", Route::Tcp, 24,
            [](sim::FaultPlan& f) {
                f.replyDelayMs = 20;
                f.splitEvery = 5;
                f.splitAt = 3;
                f.tcpSplitPauseMs = kIntegrityTimeoutMs + 60;
            } },
        // The server answers the retry before it finishes the reply it cut short: the head of
        // one reply, all of the next, then the rest of the first. No record may be made of two.
        FaultCase { "TcpRetryAnsweredBeforeTheCutReplyEnds", Route::Tcp, 24,
            [](sim::FaultPlan& f) {
                f.replyDelayMs = 20;
                f.splitEvery = 5;
                f.splitAt = 20;
                f.tcpSplitPauseMs = kIntegrityTimeoutMs + 60;
                f.interleaveSplits = 1;
            } },
        // Late replies and stray identifiers together: an attempt refused for a wrong
        // identifier gets its own reply during the next one.
        FaultCase { "TcpLateRepliesAndWrongIdentifiers", Route::Tcp, 24,
            [](sim::FaultPlan& f) {
                f.replyDelayMs = 20;
                f.lateEvery = 3;
                f.lateMs = kIntegrityTimeoutMs + 40;
                f.wrongTransactionIdEvery = 4;
            } }),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// A few hundred records with drops, splits, late replies, wrong identifiers
// and bad CRCs mixed at random: the reports equal the fault-free reading's.
INSTANTIATE_TEST_SUITE_P(Soak, ArchiveUnderFaults,
    ::testing::Values(FaultCase { "TcpMixedFaults", Route::Tcp, 300,
                          [](sim::FaultPlan& f) {
                              f.replyDelayMs = 2;
                              f.faultRate = 0.05;
                              f.seed = 7;
                              f.lateMs = kIntegrityTimeoutMs + 80;
                          } },
        FaultCase { "TcpMixedFaultsWithInterleavedReplies", Route::Tcp, 300,
            [](sim::FaultPlan& f) {
                f.replyDelayMs = 2;
                f.faultRate = 0.05;
                f.seed = 13;
                f.lateMs = kIntegrityTimeoutMs + 80;
                f.interleaveSplits = 1;
            } },
        FaultCase { "PseudoTerminalMixedFaults", Route::Pty, 120,
            [](sim::FaultPlan& f) {
                f.replyDelayMs = 2;
                f.faultRate = 0.05;
                f.seed = 11;
                f.lateMs = kIntegrityTimeoutMs + 80;
            } }),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

} // namespace

namespace {

// The meter closes its connection in the middle of an archive: the run says
// so, and nothing but the program's own words reaches the error stream.
TEST(ArchiveWithTheMeterGone, ClosingMidArchiveLeavesNoToolkitWarning)
{
    sim::Scenario scenario = StillScenario();
    scenario.faults.closeAfterRequests = 6;
    SimulatedMeter meter(Route::Tcp, scenario);
    ASSERT_TRUE(meter.isValid());
    QTemporaryDir out;
    const ReaderRun run
        = RunReader(Args({ "archive", "hourly", "--out" }) << out.path() << meter.connectionArgs());
    EXPECT_EQ(run.code, 4) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Соединение с прибором разорвано"))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("QIODevice"))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("QAbstractSocket"))) << run.err.toStdString();
}

// A modem that never answers the dial, and the operator gives up with Ctrl-C:
// a stopped run, as for any other step.
TEST(DialStoppedByTheOperator, CtrlCDuringTheDialGivesTheStoppedCode)
{
    sim::Scenario scenario = StillScenario();
    scenario.modem.dialAnswer.clear();
    SimulatedMeter meter(Route::PtyThroughModem, scenario);
    ASSERT_TRUE(meter.isValid());
    QElapsedTimer sinceStart;
    sinceStart.start();
    bool interrupted = false;
    const ReaderRun run = RunReader(Args({ "current" }) << meter.connectionArgs(), QStringLiteral("C"),
        [&](QProcess& process) {
            if (sinceStart.elapsed() < 500) return false; // the dial is out and unanswered
            interrupted = ::kill(pid_t(process.processId()), SIGINT) == 0;
            return true;
        });
    ASSERT_TRUE(interrupted);
    EXPECT_EQ(run.code, 130) << run.err.toStdString();
    EXPECT_LT(run.elapsedMs, 10000);
}

// A second Ctrl-C, or a hang-up of the terminal, ends the program at once: the
// output folder has no report and nothing else left in it.
TEST(ArchiveEndedAtOnce, ASecondCtrlCOrAHangUpLeavesTheOutputFolderEmpty)
{
    for (const int signal : { SIGINT, SIGHUP }) {
        sim::Scenario scenario = StillScenario();
        scenario.faults.replyDelayMs = 40;
        SimulatedMeter meter(Route::Tcp, scenario);
        ASSERT_TRUE(meter.isValid());
        QTemporaryDir out;
        bool signalled = false;
        const ReaderRun run = RunReader(Args({ "archive", "hourly", "--out" }) << out.path() << meter.connectionArgs(),
            QStringLiteral("C"), [&](QProcess& process) {
                if (meter.sim().totalStats().requests < 4) return false;
                const auto pid = pid_t(process.processId());
                if (signal == SIGINT) ::kill(pid, SIGINT);
                signalled = ::kill(pid, signal) == 0;
                return true;
            },
            {}, true);
        ASSERT_TRUE(signalled) << signal;
        EXPECT_NE(run.code, 0) << signal;
        EXPECT_TRUE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
            << signal << ": " << QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                                     .join(' ')
                                     .toStdString();
    }
}

} // namespace

namespace {

// The one reading through the modem with the real guard times: a second of
// silence before and after "+++", then the modem hangs up.
TEST(ModemHangUp, TheRealGuardTimesAreWaitedAfterTheReading)
{
    SimulatedMeter meter(Route::PtyThroughModem, StillScenario(), true);
    ASSERT_TRUE(meter.isValid());
    const ReaderRun run = RunReader(Args({ "current" }) << meter.connectionArgs());
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_GE(run.elapsedMs, 2000);
}

} // namespace
