// SPDX-License-Identifier: GPL-3.0-or-later
// Every way a meter's turn can end, walked through everything that reports it:
// the words, the run's code, the store's outcome, the JSON summary and the metrics.
#include "cli/MeterResultTable.h"
#include "cli/JsonLines.h"
#include "cli/MeterRunner.h"
#include "cli/RunMetrics.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <set>

namespace {

// One row of the expected table: for a single MeterResult, the key and Russian text it is shown
// with, the process exit code, the store's RunOutcome, which --json summary counter it raises, and
// what it adds to the metrics.
struct ResultCase {
    const char* name;
    MeterResult result;
    const char* key;
    const char* text;
    int exitCode;
    RunOutcome storeOutcome;
    const char* summaryCount; // the --json summary's field that counts it
    bool inMetrics; // the metrics show the meter
    const char* ownFailureReason; // mirat_meter_failures reason the result adds; nullptr none
};

// NotStarted shares exit code 130 and the Stopped store outcome with Stopped, yet is counted under
// its own summary field and leaves the metrics without a meter. InstrumentFailed and Stopped add
// no reason of their own, so no failure line with a count of 1 may appear for them.
const ResultCase kCases[] = {
    { "Read", MeterResult::Read, "read", "прочитан", 0, RunOutcome::Read, "read", true, nullptr },
    { "NotConnected", MeterResult::NotConnected, "not_connected", "нет соединения", 3, RunOutcome::NotConnected,
        "failed", true, "not_connected" },
    { "InstrumentFailed", MeterResult::InstrumentFailed, "instrument_failed", "ошибка обмена", 4,
        RunOutcome::InstrumentFailed, "failed", true, nullptr },
    { "WriteFailed", MeterResult::WriteFailed, "write_failed", "ошибка записи", 5, RunOutcome::WriteFailed, "failed",
        true, "write_failed" },
    { "Stopped", MeterResult::Stopped, "stopped", "прерван", 130, RunOutcome::Stopped, "stopped", true, nullptr },
    { "NotStarted", MeterResult::NotStarted, "not_started", "не опрошен", 130, RunOutcome::Stopped, "not_started",
        false, nullptr },
};

// The name "pump" is what the metrics test looks for in mirat_meter_up. A NotStarted row gets zero
// attempts because such a meter was never tried; every other result gets one.
MeterSummary RowEndedWith(MeterResult result)
{
    MeterSummary row;
    row.name = QStringLiteral("pump");
    row.outcome.result = result;
    row.attempts = result == MeterResult::NotStarted ? 0 : 1;
    return row;
}

class MeterResultOf : public testing::TestWithParam<ResultCase> { };

// The exit code is checked twice, from the result alone and from RunExitCode over a one-row run
// outside --targets, so the two paths cannot drift apart.
TEST_P(MeterResultOf, HasItsWordsCodeAndStoreOutcome)
{
    const ResultCase& c = GetParam();
    const MeterResultRow& row = MeterResultRowOf(c.result);
    EXPECT_EQ(row.result, c.result);
    EXPECT_EQ(MeterResultKey(c.result), QString::fromUtf8(c.key));
    EXPECT_EQ(MeterResultText(c.result), QString::fromUtf8(c.text));
    EXPECT_EQ(ToProcessCode(ExitCodeOf(c.result)), c.exitCode);
    EXPECT_EQ(ToProcessCode(RunExitCode({ RowEndedWith(c.result) }, false)), c.exitCode);
    EXPECT_EQ(row.storeOutcome, c.storeOutcome);
}

TEST_P(MeterResultOf, IsCountedOnceInTheJsonSummary)
{
    const ResultCase& c = GetParam();
    // With one row, each of the four counters must be exactly 1 for the case's own field and 0 for
    // the other three. The bool on the right compares as 1 or 0.
    const QJsonObject summary = SummaryJson({ RowEndedWith(c.result) }, 0, c.exitCode);
    for (const char* field : { "read", "failed", "stopped", "not_started" })
        EXPECT_EQ(summary.value(QLatin1String(field)).toInt(), QLatin1String(field) == QLatin1String(c.summaryCount))
            << field;
}

TEST_P(MeterResultOf, ReachesTheMetricsWithItsOwnFailureReason)
{
    const ResultCase& c = GetParam();
    RunMetrics metrics;
    // A row ended with no extra data is enough to reach the metrics. NotStarted must land in
    // run.notStarted rather than in run.meters.
    metrics.meterEnded(RowEndedWith(c.result), nullptr);
    const RunMetricsData run = metrics.finish(1, c.exitCode);
    ASSERT_EQ(run.meters.size(), c.inMetrics ? 1u : 0u);
    EXPECT_EQ(run.notStarted, c.inMetrics ? 0 : 1);
    const QString text = QString::fromUtf8(MetricsText(run));
    for (const char* reason : { "not_connected", "write_failed", "instrument_failed", "stopped" }) {
        // The pattern closes the label set and asks for the value 1. A reason is expected only
        // when it is the case's own, so e.g. an InstrumentFailed run must show none of the four.
        const bool expected = c.ownFailureReason && QLatin1String(reason) == QLatin1String(c.ownFailureReason);
        EXPECT_EQ(text.contains(QStringLiteral("reason=\"%1\"} 1").arg(QLatin1String(reason))), expected) << reason;
    }
    if (c.inMetrics) {
        EXPECT_TRUE(text.contains(QStringLiteral("mirat_meter_up{meter=\"pump\"")));
        // The run-level read counter shows 1 only for a Read meter; for any other result the text
        // must not contain that line.
        EXPECT_TRUE(text.contains(QStringLiteral("mirat_run_meters_read 1")) == (c.result == MeterResult::Read));
    }
}

INSTANTIATE_TEST_SUITE_P(EveryResult, MeterResultOf, testing::ValuesIn(kCases),
    [](const testing::TestParamInfo<ResultCase>& info) { return std::string(info.param.name); });

// The sets drop duplicates, so equal sizes mean every result, key and text in the table is
// distinct and the table has as many rows as kCases. A new MeterResult therefore needs a new case
// here too.
TEST(MeterResultTable, HasOneRowForEachResultAndNoTwoAlike)
{
    std::set<MeterResult> results;
    std::set<QString> keys;
    std::set<QString> texts;
    for (const MeterResultRow& row : MeterResultRows()) {
        results.insert(row.result);
        keys.insert(QString::fromUtf8(row.key));
        texts.insert(QString::fromUtf8(row.text));
    }
    EXPECT_EQ(results.size(), std::size(kCases));
    EXPECT_EQ(keys.size(), std::size(kCases));
    EXPECT_EQ(texts.size(), std::size(kCases));
    EXPECT_EQ(MeterResultRows().size(), std::size(kCases));
}

} // namespace
