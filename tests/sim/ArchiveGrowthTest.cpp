// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimTestSupport.h"

#include "sim/Instrument.h"
#include "sim/Simulator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace simtest;

namespace {

using sim::ArchiveKind;
using sim::RecordBytes;

// Decodes the record at `index` of the given archive. It dereferences what record() returns
// without a check, so the index must lie below recordCount(kind).
sim::ArchiveEntry At(sim::Instrument& instrument, sim::ArchiveKind kind, int index)
{
    return sim::ArchiveEntry::decode(*instrument.record(kind, index));
}

// Index 0 holds the oldest record, so the newest is at recordCount - 1.
sim::ArchiveEntry Newest(sim::Instrument& instrument, sim::ArchiveKind kind)
{
    return At(instrument, kind, instrument.recordCount(kind) - 1);
}

// The stamp is taken at the whole hour in UTC, with the year as 2000 plus yearOfCentury. For
// example, yearOfCentury 23 becomes 2023.
QDateTime Stamp(const sim::ArchiveEntry& entry)
{
    return QDateTime(QDate(2000 + entry.yearOfCentury, entry.month, entry.day), QTime(entry.hour, 0), Qt::UTC);
}

// Hundredths of a cubic metre the still instrument's flow gives over `seconds`.
std::int64_t Volume(sim::Instrument& instrument, qint64 seconds)
{
    // Two input registers from 0x1002 hold a float, high word first.
    const auto words = instrument.readInput(0x1002, 2);
    const float flow = std::bit_cast<float>(std::uint32_t(words[0]) << 16 | words[1]);
    // The flow is taken per hour. A flow of 1.5 over 3600 s gives llround(1.5 * 3600 / 3600 * 100)
    // = 150 hundredths.
    return std::llround(flow * static_cast<double>(seconds) / 3600.0 * 100.0);
}

// One archive to grow. countRegister is the input register that reports the archive's record
// count. seconds is the step the work time and forward total must advance by. next is the stamp
// the first added record must carry.
struct GrowthCase {
    const char* name;
    sim::ArchiveKind kind;
    std::uint16_t countRegister;
    qint64 seconds; // from the newest built-in record to the next
    QDateTime next;
};

class ArchiveGrowth : public ::testing::TestWithParam<GrowthCase> { };

TEST_P(ArchiveGrowth, ANewRecordCarriesOnFromTheNewest)
{
    const GrowthCase& c = GetParam();
    sim::Instrument instrument(StillScenario().instrument);
    // Count, newest entry and oldest bytes are taken before the append, so the test can compare
    // them after it.
    const int count = instrument.recordCount(c.kind);
    const sim::ArchiveEntry newest = Newest(instrument, c.kind);
    const RecordBytes oldest = *instrument.record(c.kind, 0);

    instrument.appendNextRecord(c.kind);
    ASSERT_EQ(instrument.recordCount(c.kind), count + 1);
    EXPECT_EQ(instrument.readInput(c.countRegister, 1)[0], count + 1) << "the count register follows";
    // Appends go at the end, so index 0 keeps the same bytes.
    EXPECT_EQ(*instrument.record(c.kind, 0), oldest) << "index 0 stays the oldest";
    const sim::ArchiveEntry added = Newest(instrument, c.kind);
    EXPECT_EQ(Stamp(added), c.next);
    // The forward total grows by the still flow over one step, as Volume works it out. Reverse
    // total, AGC voltage and pressure carry over unchanged.
    EXPECT_EQ(added.forwardTotal - newest.forwardTotal, Volume(instrument, c.seconds));
    EXPECT_EQ(added.reverseTotal, newest.reverseTotal);
    EXPECT_EQ(added.workTimeSeconds - newest.workTimeSeconds, c.seconds);
    EXPECT_EQ(added.agcVoltageHundredths, newest.agcVoltageHundredths);
    EXPECT_EQ(added.pressure, newest.pressure);

    // A second append must step on from the first added record, not from the built-in newest.
    instrument.appendNextRecord(c.kind);
    EXPECT_GT(Stamp(Newest(instrument, c.kind)), c.next) << "and the next one carries on from that";
}

// The still instrument stands at 14 May 2024, 10:20:30.
INSTANTIATE_TEST_SUITE_P(Archives, ArchiveGrowth,
    ::testing::Values(GrowthCase { "Hourly", ArchiveKind::Hourly, 0x101E, 3600,
                          QDateTime(QDate(2024, 5, 14), QTime(11, 0), Qt::UTC) },
        GrowthCase { "Daily", ArchiveKind::Daily, 0x101F, 86'400, QDateTime(QDate(2024, 5, 15), QTime(0, 0), Qt::UTC) },
        GrowthCase {
            "Monthly", ArchiveKind::Monthly, 0x1020, 31 * 86'400, QDateTime(QDate(2024, 6, 1), QTime(0, 0), Qt::UTC) }),
    [](const auto& info) { return std::string(info.param.name); });

// The newest hourly record is rewritten to 23:00 on 31 December of year 23. The next hour then has
// to roll the day, month and year together, to 1 January 2024 00:00.
TEST(ArchiveGrowthAcross, TheYearEnd)
{
    sim::InstrumentState state = StillScenario().instrument;
    auto& hourly = state.archive(ArchiveKind::Hourly);
    sim::ArchiveEntry last = sim::ArchiveEntry::decode(hourly.back());
    // The comma operator sets all four fields in one statement before the entry is encoded back in
    // place.
    last.hour = 23, last.day = 31, last.month = 12, last.yearOfCentury = 23;
    hourly.back() = last.encode();
    sim::Instrument instrument(std::move(state));
    instrument.appendNextRecord(ArchiveKind::Hourly);
    EXPECT_EQ(Stamp(Newest(instrument, ArchiveKind::Hourly)), QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC));
}

// Two cases run here: an empty daily archive, and one whose only record is all zero bytes, so day
// and month are 0. In both, the added record takes the instrument's current day at midnight and
// the live forward total.
TEST(ArchiveGrowthAcross, AnEmptyArchiveOrOneWithoutATimeStartsFromTheCurrentData)
{
    for (const bool empty : { true, false }) {
        sim::InstrumentState state = StillScenario().instrument;
        auto& daily = state.archive(ArchiveKind::Daily);
        daily.clear();
        if (!empty) daily.push_back(RecordBytes {}); // day 0, month 0: no time at all
        sim::Instrument instrument(std::move(state));
        instrument.appendNextRecord(ArchiveKind::Daily);
        const sim::ArchiveEntry added = Newest(instrument, ArchiveKind::Daily);
        EXPECT_EQ(Stamp(added), QDateTime(QDate(2024, 5, 14), QTime(0, 0), Qt::UTC)) << empty;
        // Four registers from 0x1011 form one 64-bit total, highest word first.
        const auto total = instrument.readInput(0x1011, 4);
        EXPECT_EQ(static_cast<std::uint64_t>(added.forwardTotal),
            std::uint64_t(total[0]) << 48 | std::uint64_t(total[1]) << 32 | std::uint64_t(total[2]) << 16 | total[3]);
    }
}

TEST(ArchiveCapacity, AFullArchiveDropsItsOldestAndTheIndexesShift)
{
    sim::InstrumentState state = StillScenario().instrument;
    // Hourly capacity is 5. A 0 for Daily and Monthly leaves those archives at
    // kDefaultArchiveCapacity, as the check on Daily shows.
    state.archiveCapacity = { 5, 0, 0 };
    const auto& builtIn = state.archive(ArchiveKind::Hourly);
    // The newest five records are copied before `state` is moved into the instrument.
    const std::vector<RecordBytes> newestFive(builtIn.end() - 5, builtIn.end());
    sim::Instrument instrument(std::move(state));
    ASSERT_EQ(instrument.recordCount(ArchiveKind::Hourly), 5) << "trimmed to the capacity at the start";
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(*instrument.record(ArchiveKind::Hourly, i), newestFive[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(instrument.archiveCapacity(ArchiveKind::Daily), sim::kDefaultArchiveCapacity);

    instrument.appendNextRecord(ArchiveKind::Hourly);
    instrument.appendNextRecord(ArchiveKind::Hourly);
    // After two appends, index 4 holds the second added record. The third append shifts it down to
    // index 3.
    const RecordBytes added = *instrument.record(ArchiveKind::Hourly, 4);
    instrument.appendNextRecord(ArchiveKind::Hourly);
    EXPECT_EQ(instrument.recordCount(ArchiveKind::Hourly), 5);
    EXPECT_EQ(instrument.readInput(0x101E, 1)[0], 5) << "the count register stays at the capacity";
    // Three appends drop the three oldest, so the old indexes 3 and 4 become 0 and 1.
    EXPECT_EQ(*instrument.record(ArchiveKind::Hourly, 0), newestFive[3]) << "three added, three dropped";
    EXPECT_EQ(*instrument.record(ArchiveKind::Hourly, 1), newestFive[4]);
    EXPECT_EQ(*instrument.record(ArchiveKind::Hourly, 3), added);
    // An index past the end gives a value that tests false, not a record.
    EXPECT_FALSE(instrument.record(ArchiveKind::Hourly, 5));

    // Shrinking to 2 keeps the newest two records, old indexes 3 and 4. `added`, which was at 3,
    // moves to 0.
    instrument.setArchiveCapacity(ArchiveKind::Hourly, 2);
    EXPECT_EQ(instrument.recordCount(ArchiveKind::Hourly), 2);
    EXPECT_EQ(*instrument.record(ArchiveKind::Hourly, 0), added);
}

TEST(ArchiveCapacity, IsAtLeastWhatTheArchiveStartsWith)
{
    // The capacity rises to the 5000 hourly records the instrument starts with, while Daily keeps
    // the default. Once full, an append drops one record and the count stays 5000.
    sim::InstrumentState state = sim::BuiltInInstrument(kStillTime, { 5000, 62, 24 });
    sim::Instrument instrument(std::move(state));
    EXPECT_EQ(instrument.archiveCapacity(ArchiveKind::Hourly), 5000);
    EXPECT_EQ(instrument.archiveCapacity(ArchiveKind::Daily), sim::kDefaultArchiveCapacity);
    instrument.appendNextRecord(ArchiveKind::Hourly);
    EXPECT_EQ(instrument.recordCount(ArchiveKind::Hourly), 5000);
}

TEST(ArchiveGrowthWithTheClock, TheClockAddsNoHourlyRecordsWhileTheyAreGrown)
{
    // A shared value lets the lambda and the test see the same clock. Every count is checked right
    // after the value moves, with no waiting between.
    auto nowMs = std::make_shared<qint64>(0);
    sim::Instrument instrument(
        sim::BuiltInInstrument(QDateTime(QDate(2024, 5, 31), QTime(23, 50), Qt::UTC)), [nowMs] { return *nowMs; });
    instrument.setHourlyRecordsFromClock(false);
    const int hourly = instrument.recordCount(ArchiveKind::Hourly);
    const int daily = instrument.recordCount(ArchiveKind::Daily);
    *nowMs += 11 * 60 * 1000;
    EXPECT_EQ(instrument.recordCount(ArchiveKind::Hourly), hourly);
    EXPECT_EQ(instrument.recordCount(ArchiveKind::Daily), daily + 1) << "the day's record still comes";
    instrument.setHourlyRecordsFromClock(true);
    *nowMs += 3600 * 1000;
    EXPECT_EQ(instrument.recordCount(ArchiveKind::Hourly), hourly + 1);
}

quint16 HourlyCountOverTcp(TcpClient& client, quint16 identifier)
{
    // The identifier is written into byte 1 of the request.
    QByteArray request = Hex("00 00 0000 0006 FF 04 101E 0001");
    request[1] = static_cast<char>(identifier);
    const QByteArray reply = client.exchange(request, 11);
    // Any other reply size gives 0, which never equals the 482 the callers wait for.
    if (reply.size() != 11) return 0;
    // The register value is the last two bytes of the reply, high byte first.
    return static_cast<quint16>(static_cast<std::uint8_t>(reply[9]) << 8 | static_cast<std::uint8_t>(reply[10]));
}

TEST(ArchiveGrowthInTheSimulator, EveryInstrumentGainsRecordsOnTheTimerAndAClientSeesTheCount)
{
    sim::Scenario scenario = StillScenario();
    scenario.fleetSize = 3;
    // Hourly capacity is 482. The archive is grown every 40 ms on the simulator's timer.
    scenario.instrument.archiveCapacity = { 482, 0, 0 };
    scenario.growHourlyMs = 40;
    sim::Simulator simulator(std::move(scenario));
    ASSERT_NE(simulator.startTcp(), 0);
    TcpClient client;
    // The client talks to the third instrument's port, index 2.
    ASSERT_TRUE(client.connectTo(simulator.tcpPorts().at(2)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return HourlyCountOverTcp(client, 1) == 482; }, kReplyTimeoutMs));
    const QDateTime newest = Stamp(Newest(simulator.instrument(2), ArchiveKind::Hourly));
    // The newest stamp must move on three hours while the count holds at capacity.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return Stamp(Newest(simulator.instrument(2), ArchiveKind::Hourly)) >= newest.addSecs(3 * 3600); },
        kReplyTimeoutMs));
    EXPECT_EQ(HourlyCountOverTcp(client, 2), 482) << "full, it stays full";
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(Stamp(Newest(simulator.instrument(i), ArchiveKind::Hourly)), newest.addSecs(2 * 3600)) << i;

    // A 0 period stops the timer. Over 120 ms, three periods of 40 ms, the last record must not
    // change.
    simulator.growHourlyArchives(0);
    sim::Instrument& first = simulator.instrument(0);
    const RecordBytes last = *first.record(ArchiveKind::Hourly, 481);
    QTest::qWait(120);
    EXPECT_EQ(*first.record(ArchiveKind::Hourly, 481), last) << "stopped";
    simulator.appendHourlyRecords();
    // appendHourlyRecords adds one record, so the former last record shifts from 481 to 480.
    EXPECT_EQ(*first.record(ArchiveKind::Hourly, 480), last) << "and one more by hand";
}

} // namespace
