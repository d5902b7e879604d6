// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimTestSupport.h"

#include "sim/BuiltInInstrument.h"
#include "sim/Instrument.h"
#include "sim/WireBytes.h"

#include <gtest/gtest.h>

#include <memory>

using namespace simtest;

namespace {

// An instrument whose time the test moves by hand.
struct ClockedInstrument {
    // nowMs is declared before instrument, so it is initialised first. The lambda captures a copy
    // of the shared pointer, so the instrument reads the same counter that advanceSeconds changes.
    explicit ClockedInstrument(sim::InstrumentState state)
        : nowMs(std::make_shared<qint64>(0))
        , instrument(std::move(state), [now = nowMs] { return *now; })
    {
    }
    void advanceSeconds(qint64 seconds) { *nowMs += seconds * 1000; }

    std::shared_ptr<qint64> nowMs;
    sim::Instrument instrument;
};

QDateTime ClockRegisters(sim::Instrument& instrument)
{
    // The seven holding registers from 0x0008 are seconds, minutes, hours, day, day of week, month
    // and year. The day of week at index 4 is not used here.
    const auto r = instrument.readHolding(0x0008, 7);
    return QDateTime(QDate(r[6], r[5], r[3]), QTime(r[2], r[1], r[0]), Qt::UTC);
}

std::uint64_t ForwardTotal(sim::Instrument& instrument)
{
    const auto r = instrument.readInput(0x1011, 4);
    // The four registers are big-endian, with the first register as the top 16 bits of the 64-bit
    // total.
    return std::uint64_t(r[0]) << 48 | std::uint64_t(r[1]) << 32 | std::uint64_t(r[2]) << 16 | r[3];
}

std::uint32_t WorkTime(sim::Instrument& instrument)
{
    const auto r = instrument.readInput(0x1019, 2);
    return std::uint32_t(r[0]) << 16 | r[1];
}

sim::ArchiveEntry NewestEntry(sim::Instrument& instrument, sim::ArchiveKind kind)
{
    // The newest record sits at index recordCount - 1.
    return sim::ArchiveEntry::decode(*instrument.record(kind, instrument.recordCount(kind) - 1));
}

TEST(InstrumentClock, RunsAcrossMidnightAndTheMonthEnd)
{
    // The clock starts 2 s before the year ends, so a 3 s step crosses midnight, the month end and
    // the year end together.
    auto state = sim::BuiltInInstrument(QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58), Qt::UTC));
    ClockedInstrument clocked(std::move(state));
    EXPECT_EQ(ClockRegisters(clocked.instrument), QDateTime(QDate(2023, 12, 31), QTime(23, 59, 58), Qt::UTC));
    // Register 0x000C is the day-of-week register inside the clock block (0x0008 + 4).
    EXPECT_EQ(clocked.instrument.readHolding(0x000C, 1)[0], 0) << "31 December 2023 is a Sunday, day 0";
    clocked.advanceSeconds(3);
    EXPECT_EQ(ClockRegisters(clocked.instrument), QDateTime(QDate(2024, 1, 1), QTime(0, 0, 1), Qt::UTC));
    EXPECT_EQ(clocked.instrument.readHolding(0x000C, 1)[0], 1) << "1 January 2024 is a Monday";
    const auto current = clocked.instrument.readInput(0x1025, 6);
    EXPECT_EQ(current, (std::vector<std::uint16_t> { 1, 0, 0, 1, 1, 2024 }));
}

TEST(InstrumentClock, WrittenTimeRunsOnFromTheWrittenValue)
{
    ClockedInstrument clocked(sim::BuiltInInstrument(kStillTime));
    // The values are written in register order: 09:07:05 on 14 February 2014, with day-of-week 3.
    ASSERT_TRUE(clocked.instrument.writeHolding(0x0008, { 5, 7, 9, 14, 3, 2, 2014 }));
    clocked.advanceSeconds(60);
    // The clock runs on from the written value: 60 s later it reads 09:08:05.
    EXPECT_EQ(ClockRegisters(clocked.instrument), QDateTime(QDate(2014, 2, 14), QTime(9, 8, 5), Qt::UTC));
}

TEST(InstrumentClock, ImpossibleTimesAreRefused)
{
    ClockedInstrument clocked(sim::BuiltInInstrument(kStillTime));
    // Each row puts one field out of range: 60 seconds, 60 minutes, hour 24, day 0, 30 February,
    // month 13 or 0xFFFF seconds.
    const std::vector<std::vector<std::uint16_t>> clocks = {
        { 60, 0, 0, 1, 0, 1, 2020 },
        { 0, 60, 0, 1, 0, 1, 2020 },
        { 0, 0, 24, 1, 0, 1, 2020 },
        { 0, 0, 0, 0, 0, 1, 2020 },
        { 0, 0, 0, 30, 0, 2, 2020 },
        { 0, 0, 0, 1, 0, 13, 2020 },
        { 0xFFFF, 0, 0, 1, 0, 1, 2020 },
    };
    for (const auto& clock : clocks) {
        EXPECT_FALSE(clocked.instrument.writeHolding(0x0008, clock)) << clock[3] << "." << clock[5];
        // No time passes in this test, so after each refused write the clock must read exactly
        // kStillTime.
        EXPECT_EQ(ClockRegisters(clocked.instrument), kStillTime);
    }
}

TEST(InstrumentLiveData, TotalsAndTimesGrowWithTheFlow)
{
    ClockedInstrument clocked(sim::BuiltInInstrument(kStillTime));
    sim::Instrument& instrument = clocked.instrument;
    const std::uint64_t total0 = ForwardTotal(instrument);
    const std::uint32_t work0 = WorkTime(instrument);
    const auto flowWords = instrument.readInput(0x1002, 2);
    // The flow is a float across two registers, high word first, reassembled bit for bit.
    const float flow0 = std::bit_cast<float>(std::uint32_t(flowWords[0]) << 16 | flowWords[1]);
    ASSERT_GT(flow0, 1.0f);

    clocked.advanceSeconds(600);
    const std::uint64_t total1 = ForwardTotal(instrument);
    // Ten minutes at about the flow shown, in hundredths of a cubic metre (the flow swings a few per cent).
    const double expected = flow0 * 100.0 / 6.0;
    EXPECT_NEAR(static_cast<double>(total1 - total0), expected, expected * 0.06);
    // Work time rises by exactly the 600 seconds that passed.
    EXPECT_EQ(WorkTime(instrument), work0 + 600);
    const auto flowLater = instrument.readInput(0x1002, 2);
    EXPECT_NE(flowLater, flowWords) << "the flow moves";
}

TEST(InstrumentLiveData, EachNewHourAddsARecordInStepWithTheTotals)
{
    // Starting at 23:50 on 31 May, an 11-minute step crosses midnight into 1 June, which begins a
    // new hour, day and month at once.
    ClockedInstrument clocked(sim::BuiltInInstrument(QDateTime(QDate(2024, 5, 31), QTime(23, 50, 0), Qt::UTC)));
    sim::Instrument& instrument = clocked.instrument;
    const int hourly = instrument.recordCount(sim::ArchiveKind::Hourly);
    const int daily = instrument.recordCount(sim::ArchiveKind::Daily);
    const int monthly = instrument.recordCount(sim::ArchiveKind::Monthly);
    const auto before = NewestEntry(instrument, sim::ArchiveKind::Hourly);

    clocked.advanceSeconds(11 * 60);
    EXPECT_EQ(instrument.recordCount(sim::ArchiveKind::Hourly), hourly + 1);
    EXPECT_EQ(instrument.recordCount(sim::ArchiveKind::Daily), daily + 1);
    EXPECT_EQ(instrument.recordCount(sim::ArchiveKind::Monthly), monthly + 1);
    // Input registers 0x101E to 0x1020 report the hourly, daily and monthly record counts, and
    // each has grown by one.
    EXPECT_EQ(instrument.readInput(0x101E, 3),
        (std::vector<std::uint16_t> {
            std::uint16_t(hourly + 1), std::uint16_t(daily + 1), std::uint16_t(monthly + 1) }));

    const auto added = NewestEntry(instrument, sim::ArchiveKind::Hourly);
    EXPECT_EQ(added.hour, 0);
    EXPECT_EQ(added.day, 1);
    EXPECT_EQ(added.month, 6);
    EXPECT_EQ(added.yearOfCentury, 24);
    EXPECT_GT(added.forwardTotal, before.forwardTotal);
    // The new record's total cannot exceed the live total that is read after it.
    EXPECT_LE(static_cast<std::uint64_t>(added.forwardTotal), ForwardTotal(instrument));
    EXPECT_EQ(NewestEntry(instrument, sim::ArchiveKind::Monthly).month, 6);
}

TEST(InstrumentLiveData, StillDataDoesNotMove)
{
    auto state = sim::BuiltInInstrument(kStillTime);
    state.liveData = false;
    state.clockRunning = false;
    ClockedInstrument clocked(std::move(state));
    // With live data and the clock both off, all 45 input registers from 0x1000 must read the same
    // two hours later.
    const auto before = clocked.instrument.readInput(0x1000, 45);
    clocked.advanceSeconds(7200);
    EXPECT_EQ(clocked.instrument.readInput(0x1000, 45), before);
}

TEST(InstrumentLiveData, SerialNumberFollowsTheConfiguration)
{
    ClockedInstrument clocked(sim::BuiltInInstrument(kStillTime));
    ASSERT_TRUE(clocked.instrument.writeHolding(0x0021, { 4321 }));
    // The serial number is written to holding register 0x0021, and input register 0x101D reports
    // the written value.
    EXPECT_EQ(clocked.instrument.readInput(0x101D, 1)[0], 4321);
}

// The built-in history must read like a real instrument's: consecutive stamps, totals that never fall.
struct HistoryCase {
    sim::ArchiveKind kind;
    int count;
    // step returns how many archive periods separate two stamps: hours, days or months depending
    // on the case.
    qint64 (*step)(const QDateTime& earlier, const QDateTime& later);
    // sizes stays default except in the custom cases, where its three counts are given in hourly,
    // daily, monthly order.
    sim::ArchiveSizes sizes = {};
};

std::string KindName(sim::ArchiveKind kind)
{
    switch (kind) {
    case sim::ArchiveKind::Hourly:
        return "Hourly";
    case sim::ArchiveKind::Daily:
        return "Daily";
    case sim::ArchiveKind::Monthly:
        return "Monthly";
    }
    // This covers a value outside the three named kinds and prints its number instead.
    return "ArchiveKind" + std::to_string(static_cast<int>(kind));
}

// The step function would print as raw bytes; the archive's name says which case failed.
void PrintTo(const HistoryCase& c, std::ostream* out)
{
    *out << KindName(c.kind) << " archive of " << c.count << " records";
}

class BuiltInHistory : public ::testing::TestWithParam<HistoryCase> { };

QDateTime EntryStamp(const sim::ArchiveEntry& entry)
{
    // The stamp is built from the entry's hour, with minutes at zero and the year as 2000 +
    // yearOfCentury.
    return QDateTime(QDate(2000 + entry.yearOfCentury, entry.month, entry.day), QTime(entry.hour, 0), Qt::UTC);
}

TEST_P(BuiltInHistory, IsConsecutiveAndNeverDecreases)
{
    ClockedInstrument clocked(sim::BuiltInInstrument(kStillTime, GetParam().sizes));
    sim::Instrument& instrument = clocked.instrument;
    ASSERT_EQ(instrument.recordCount(GetParam().kind), GetParam().count);
    auto previous = sim::ArchiveEntry::decode(*instrument.record(GetParam().kind, 0));
    for (int i = 1; i < GetParam().count; ++i) {
        const auto entry = sim::ArchiveEntry::decode(*instrument.record(GetParam().kind, i));
        ASSERT_TRUE(EntryStamp(entry).isValid()) << i;
        // Each record must be exactly one period after the one before it, with no gaps or repeats.
        EXPECT_EQ(GetParam().step(EntryStamp(previous), EntryStamp(entry)), 1) << "record " << i;
        EXPECT_GT(entry.forwardTotal, previous.forwardTotal) << i;
        EXPECT_GE(entry.reverseTotal, previous.reverseTotal) << i;
        EXPECT_GT(entry.workTimeSeconds, previous.workTimeSeconds) << i;
        EXPECT_GT(entry.pressure, 1.0f);
        previous = entry;
    }
    EXPECT_LE(EntryStamp(previous), kStillTime) << "the newest record is not in the future";
    // The newest record falls in the same period as kStillTime, so step returns 0.
    EXPECT_EQ(GetParam().step(EntryStamp(previous), kStillTime), 0) << "and it is the one under way";
}

INSTANTIATE_TEST_SUITE_P(Archives, BuiltInHistory,
    ::testing::Values(HistoryCase { sim::ArchiveKind::Hourly, sim::kBuiltInHourlyRecords,
                          [](const QDateTime& a, const QDateTime& b) { return a.secsTo(b) / 3600; } },
        HistoryCase { sim::ArchiveKind::Daily, sim::kBuiltInDailyRecords,
            [](const QDateTime& a, const QDateTime& b) { return a.daysTo(b); } },
        HistoryCase { sim::ArchiveKind::Monthly, sim::kBuiltInMonthlyRecords,
            [](const QDateTime& a, const QDateTime& b) {
                // The months are counted across years, so December 2023 to January 2024 gives 12 ×
                // 1 + 1 − 12 = 1.
                return qint64((b.date().year() - a.date().year()) * 12 + b.date().month() - a.date().month());
            } },
        // Generated to order: more hours than two years hold, more days than the monthly walk covers.
        HistoryCase { sim::ArchiveKind::Hourly, 20'000,
            [](const QDateTime& a, const QDateTime& b) { return a.secsTo(b) / 3600; }, { 20'000, 62, 24 } },
        HistoryCase { sim::ArchiveKind::Daily, 1000, [](const QDateTime& a, const QDateTime& b) { return a.daysTo(b); },
            { 480, 1000, 24 } },
        HistoryCase { sim::ArchiveKind::Monthly, 40,
            [](const QDateTime& a, const QDateTime& b) {
                return qint64((b.date().year() - a.date().year()) * 12 + b.date().month() - a.date().month());
            },
            { 1, 1, 40 } }),
    [](const ::testing::TestParamInfo<HistoryCase>& info) {
        // The count is part of the name, so the two hourly cases (the built-in count and 20000)
        // get different names.
        return KindName(info.param.kind) + std::to_string(info.param.count);
    });

} // namespace
