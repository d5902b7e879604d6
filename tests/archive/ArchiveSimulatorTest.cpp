// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveTestSupport.h"
#include "common/ExchangeDoubles.h"
#include "archive/ArchiveReader.h"
#include "archive/ArchiveReportFormat.h"
#include "common/SimArchiveReport.h"
#include "common/StillInstrument.h"
#include "sim/BuiltInInstrument.h"
#include "sim/RegisterMap.h"
#include "text/Cp1251.h"

#include <QFile>
#include <QTemporaryDir>

#include "common/AwaitTask.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cmath>
#include <cstdio>

using namespace archivetest;

namespace {

// The whole archive's report, printed from the simulator's own records.
QByteArray ExpectedReport(sim::ArchiveKind kind, const std::vector<sim::RecordBytes>& records, std::uint16_t serial,
    std::uint16_t forward, std::uint16_t reverse)
{
    // Covers every record the simulator holds, from index 0 to the end.
    return simreport::ExpectedReport(kind, records, 0, static_cast<int>(records.size()), serial, forward, reverse);
}

// The report a caller writes from the records the reading put in the store.
QByteArray ReportOf(
    ArchiveKind kind, const ArchiveStore& store, const ArchiveReadOutcome& outcome, const ArchiveReportSettings& settings)
{
    // Formats the records the reading stored, starting at its startIndex, one pair per data line.
    return FormatArchiveReport(kind, settings, store.run(outcome.startIndex, outcome.recordsRead));
}

// The built-in scenario at a fixed UTC moment, so every run reads the same archives.
sim::InstrumentState FrozenBuiltIn()
{
    return StillBuiltInScenario(QDateTime(QDate(2024, 3, 5), QTime(14, 30), Qt::UTC)).instrument;
}

struct SimulatorCase {
    const char* name;
    sim::ArchiveKind simKind;
    ArchiveKind kind;
    LinkKind link;
    int dropEvery;
    int corruptEvery;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const SimulatorCase& c, std::ostream* out)
{
    *out << c.name;
}

class ArchiveSimulatorTest : public ::testing::TestWithParam<SimulatorCase> { };

TEST_P(ArchiveSimulatorTest, ReportMatchesOneBuiltFromTheSimulatorsOwnRecords)
{
    const SimulatorCase& c = GetParam();
    // The clock always returns 0, so the instrument's state cannot move during the read.
    sim::Instrument instrument(FrozenBuiltIn(), [] { return qint64 { 0 }; });
    SimulatorExchange exchange(instrument, c.link);
    // A value of 0 means no drops or corrupt replies, as in the clean cases below.
    exchange.dropEvery(c.dropEvery);
    exchange.corruptEvery(c.corruptEvery);

    // What the current data tells the program.
    const auto input = [&](std::uint16_t address) { return instrument.readInput(address, 1)[0]; };
    // Indexed by the simulator kind's enum value, so this order must match Hourly, Daily, Monthly.
    const std::uint16_t countRegister[]
        = { sim::reg::kHourRecordCount, sim::reg::kDayRecordCount, sim::reg::kMonthRecordCount };
    const int count = input(countRegister[static_cast<int>(c.simKind)]);
    const std::uint16_t serial = input(sim::reg::kSerialNumber);
    const std::uint16_t forward = input(sim::reg::kForwardDecimals);
    const std::uint16_t reverse = input(sim::reg::kReverseDecimals);
    ASSERT_GE(count, 2);
    ASSERT_EQ(serial, sim::kBuiltInSerialNumber);

    ArchiveStore store;
    RecordingReadingReport report;
    // The last index is passed as text, count - 1.
    const ArchiveReadRequest request { c.kind, count, QString::number(count - 1), 0 };
    const ArchiveReadOutcome outcome = Await(ReadArchive(exchange, store, request, report));
    EXPECT_EQ(outcome.end, ArchiveReadEnd::Completed);
    EXPECT_EQ(outcome.recordsRead, count);
    // Even with drops and bad replies, the retries absorb every fault, so the reading completes
    // with no message.
    EXPECT_TRUE(report.messages.isEmpty()) << report.messages.join(" | ").toStdString();

    // The report built from the read must match one built directly from the simulator's stored
    // record bytes.
    EXPECT_EQ(ReportOf(c.kind, store, outcome, { serial, forward, reverse }),
        ExpectedReport(
            c.simKind, instrument.state().archives[static_cast<std::size_t>(c.simKind)], serial, forward, reverse));
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, ArchiveSimulatorTest,
    ::testing::Values(
        SimulatorCase { "HourlyOverSerial", sim::ArchiveKind::Hourly, ArchiveKind::Hourly, LinkKind::Serial, 0, 0 },
        SimulatorCase { "DailyOverSerial", sim::ArchiveKind::Daily, ArchiveKind::Daily, LinkKind::Serial, 0, 0 },
        SimulatorCase { "MonthlyOverSerial", sim::ArchiveKind::Monthly, ArchiveKind::Monthly, LinkKind::Serial, 0, 0 },
        SimulatorCase { "HourlyOverTcp", sim::ArchiveKind::Hourly, ArchiveKind::Hourly, LinkKind::Tcp, 0, 0 },
        SimulatorCase { "DailyOverTcp", sim::ArchiveKind::Daily, ArchiveKind::Daily, LinkKind::Tcp, 0, 0 },
        SimulatorCase { "MonthlyOverTcp", sim::ArchiveKind::Monthly, ArchiveKind::Monthly, LinkKind::Tcp, 0, 0 },
        SimulatorCase { "HourlyOverSerialWithDropsAndBadCrcs", sim::ArchiveKind::Hourly, ArchiveKind::Hourly,
            LinkKind::Serial, 7, 11 },
        SimulatorCase { "DailyOverTcpWithTimeoutsAndBadHeaders", sim::ArchiveKind::Daily, ArchiveKind::Daily,
            LinkKind::Tcp, 3, 5 }),
    [](const ::testing::TestParamInfo<SimulatorCase>& info) { return std::string(info.param.name); });

TEST(ArchiveSimulator, ThirteenHundredHourlyRecordsReadAndReportLikeTen)
{
    sim::InstrumentState state = FrozenBuiltIn();
    auto& hourly = state.archive(sim::ArchiveKind::Hourly);
    hourly.clear();
    // Replaces the hourly archive with 1300 encoded entries, and the count register then reports
    // 1300.
    for (int index = 0; index < 1300; ++index)
        hourly.push_back(EntryAt(index).encode());
    sim::Instrument instrument(std::move(state), [] { return qint64 { 0 }; });
    const int count = instrument.readInput(sim::reg::kHourRecordCount, 1)[0];
    ASSERT_EQ(count, 1300);

    SimulatorExchange exchange(instrument, LinkKind::Tcp);
    ArchiveStore store;
    RecordingReadingReport report;
    const ArchiveReportSettings settings { sim::kBuiltInSerialNumber, 2, 1 };
    const ArchiveReadRequest request { ArchiveKind::Hourly, count, QStringLiteral("1299"), 0 };
    const ArchiveReadOutcome outcome = Await(ReadArchive(exchange, store, request, report));
    EXPECT_EQ(outcome.recordsRead, 1300);
    // Exactly one exchange per record: a clean TCP link needs no retries.
    EXPECT_EQ(exchange.exchanges(), 1300);

    const QByteArray text = ReportOf(ArchiveKind::Hourly, store, outcome, settings);
    // Three header lines plus 1299 data lines from 1300 records; archives[0] is the hourly
    // archive.
    EXPECT_EQ(text.count("\r\n"), 3 + 1299);
    EXPECT_EQ(
        text, ExpectedReport(sim::ArchiveKind::Hourly, instrument.state().archives[0], settings.serialNumber, 2, 1));
}

TEST(ArchiveSimulator, AnIndexPastTheArchiveEndsWithTheInstrumentsRefusal)
{
    sim::Instrument instrument(FrozenBuiltIn(), [] { return qint64 { 0 }; });
    SimulatorExchange exchange(instrument, LinkKind::Serial);
    ArchiveStore store;
    RecordingReadingReport report;
    // A count larger than the archive: the instrument refuses the indexes beyond it.
    const int count = sim::kBuiltInMonthlyRecords + 1;
    const ArchiveReadRequest request { ArchiveKind::Monthly, count, QString::number(count - 1), 0 };
    const ArchiveReadOutcome outcome = Await(ReadArchive(exchange, store, request, report));
    EXPECT_EQ(outcome.end, ArchiveReadEnd::Failed);
    EXPECT_EQ(outcome.recordsRead, sim::kBuiltInMonthlyRecords);
    // Five refusal messages, one per attempt, then the final read error.
    EXPECT_EQ(report.messages.size(), 6);
    EXPECT_EQ(report.messages.first(), "Недопустимый адрес данных!");
    EXPECT_EQ(report.messages.last(), "Ошибка чтения архива!");
}

} // namespace
