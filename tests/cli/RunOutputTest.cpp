// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliTestSupport.h"

#include "cli/RunOutput.h"

using namespace clitest;

namespace {

// Builds a many-meter option set with meters named m0, m1, …, each with a position equal to its
// index. For a count of 3 this gives m0, m1 and m2 at positions 0 to 2.
ReadOptions OutputFleet(int meters, bool json = false)
{
    ReadOptions options;
    options.manyMeters = true;
    options.json = json;
    for (int i = 0; i < meters; ++i) {
        MeterTarget meter;
        meter.name = QStringLiteral("m%1").arg(i);
        meter.position = i;
        options.meters.push_back(meter);
    }
    return options;
}

// Only InstrumentFailed gets a message. Every other result leaves the message empty, so its
// printed wording in the tests below comes without one.
MeterSummary Row(const ReadOptions& options, int index, MeterResult result, int records = 0)
{
    MeterSummary row;
    row.name = options.meters[index].name;
    row.position = index;
    row.outcome.result = result;
    row.outcome.records = records;
    if (result == MeterResult::InstrumentFailed) row.outcome.message = QStringLiteral("Устройство не отвечает!");
    return row;
}

// Both streams write into strings that the tests read back: out_ collects JSON lines, and err_
// collects progress and per-meter lines.
class RunOutputTest : public ::testing::Test {
protected:
    QString out_;
    QString err_;
    QTextStream outStream_ { &out_ };
    QTextStream errStream_ { &err_ };
};

TEST_F(RunOutputTest, OnATerminalOneLineIsRedrawnWithTheCountsAndTheRecords)
{
    const ReadOptions options = OutputFleet(3);
    // The last argument says the error stream is a terminal, which selects the redrawn progress
    // line.
    RunOutput output(options, outStream_, errStream_, true);
    ReadingProgress& first = output.meterStarted(options.meters[0], 0);
    output.meterStarted(options.meters[1], 1);
    // begin and end feed m0's 40 records into the running record count.
    first.begin(QStringLiteral("m0"), 40);
    first.end(40);
    output.meterEnded(Row(options, 0, MeterResult::Read, 40), 0);
    output.meterEnded(Row(options, 1, MeterResult::InstrumentFailed), 1);
    output.finish();

    // Each redraw starts with a carriage return, so splitting on it gives one piece per draw.
    const QStringList draws = err_.split(QLatin1Char('\r'), Qt::SkipEmptyParts);
    ASSERT_FALSE(draws.isEmpty());
    // Tracing the counts: after two starts, 0 are done and 2 are running. After m0 ends with 40
    // records, 1 is done and 1 is running. After m1 fails, 2 are done, 1 of them failed, and none
    // are running. m2 never started, so it is never counted as running.
    EXPECT_TRUE(err_.contains(QStringLiteral("Опрошено 0 из 3, с ошибкой 0, идёт 2; записей прочитано 0")))
        << err_.toStdString();
    EXPECT_TRUE(err_.contains(QStringLiteral("Опрошено 1 из 3, с ошибкой 0, идёт 1; записей прочитано 40")))
        << err_.toStdString();
    EXPECT_TRUE(err_.contains(QStringLiteral("Опрошено 2 из 3, с ошибкой 1, идёт 0; записей прочитано 40")))
        << err_.toStdString();
    // The failure has a line of its own, on a wiped line, not glued to the counts.
    EXPECT_TRUE(err_.contains(QStringLiteral("\rm1: Устройство не отвечает!\n"))) << err_.toStdString();
    // A read meter has no line of its own on a terminal: the counts say it.
    EXPECT_FALSE(err_.contains(QStringLiteral("m0:"))) << err_.toStdString();
    // The run ends on a wiped line, ready for the summary.
    EXPECT_TRUE(err_.endsWith(QLatin1Char('\r'))) << err_.toStdString();
    EXPECT_TRUE(out_.isEmpty());
}

TEST_F(RunOutputTest, OffATerminalEachFinishedMeterHasOneLine)
{
    const ReadOptions options = OutputFleet(3);
    RunOutput output(options, outStream_, errStream_, false);
    for (int i = 0; i < 3; ++i)
        output.meterStarted(options.meters[i], i);
    // The meters end out of order. Off a terminal, the lines follow the order of meterEnded rather
    // than position, and the record count appears only when it is not zero.
    output.meterEnded(Row(options, 2, MeterResult::Read, 24), 2);
    output.meterEnded(Row(options, 0, MeterResult::InstrumentFailed), 0);
    output.meterEnded(Row(options, 1, MeterResult::Read), 1);
    output.finish();
    EXPECT_EQ(err_, QStringLiteral("m2: прочитан, записей 24\nm0: Устройство не отвечает!\nm1: прочитан\n"));
}

TEST_F(RunOutputTest, QuietLeavesOnlyTheFailures)
{
    ReadOptions options = OutputFleet(2);
    // With quiet set, the progress line and the read meter's line are dropped even on a terminal,
    // and only the NotConnected meter is printed.
    options.quiet = true;
    RunOutput output(options, outStream_, errStream_, true);
    output.meterStarted(options.meters[0], 0);
    output.meterStarted(options.meters[1], 1);
    output.meterEnded(Row(options, 0, MeterResult::Read, 3), 0);
    output.meterEnded(Row(options, 1, MeterResult::NotConnected), 1);
    output.finish();
    EXPECT_EQ(err_, QStringLiteral("m1: нет соединения\n"));
}

TEST_F(RunOutputTest, WithJsonEveryMeterIsOneLineAsItEndsBegunOrNot)
{
    const ReadOptions options = OutputFleet(2, true);
    RunOutput output(options, outStream_, errStream_, false);
    output.meterStarted(options.meters[0], 0);
    output.meterEnded(Row(options, 0, MeterResult::Stopped), 0);
    // m1 ends without a meterStarted call and still yields its JSON line. finish is never called
    // in this test.
    output.meterEnded(Row(options, 1, MeterResult::NotStarted), 1);
    const std::vector<QJsonObject> lines = JsonLines(out_);
    ASSERT_EQ(lines.size(), 2u) << out_.toStdString();
    EXPECT_EQ(lines[0].value(QStringLiteral("result")).toString(), QStringLiteral("stopped"));
    EXPECT_EQ(lines[1].value(QStringLiteral("result")).toString(), QStringLiteral("not_started"));
    // A meter that never began is not a failure to tell on the error stream.
    EXPECT_EQ(err_, QStringLiteral("m0: прерван\n"));
}

} // namespace
