// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/IncrementalReading.h"
#include "StoreTestSupport.h"
#include "archive/ArchiveReportFormat.h"

using namespace storetest;

namespace {

// The outcome of one simulated reading. `exchanges` is the number of records examined, and `read`
// holds those the reading took.
struct Reading {
    int exchanges = 0;
    ArchiveWriteCounts counts;
    std::optional<ArchiveRecordBytes> stoppedAt;
    std::vector<ArchiveRecordBytes> read; // oldest first
};

// The helpers below each set only one field.
struct ReadingPlan {
    std::optional<int> stopAfter; // the operator stops the reading after this many exchanges
    std::optional<int> count; // --count
    bool full = false; // --full
};

ReadingPlan StoppedAfter(int exchanges)
{
    ReadingPlan plan;
    plan.stopAfter = exchanges;
    return plan;
}

ReadingPlan Counted(int records)
{
    ReadingPlan plan;
    plan.count = records;
    return plan;
}

ReadingPlan Full()
{
    ReadingPlan plan;
    plan.full = true;
    return plan;
}

// The reader's loop over an archive held by index, as mirat-read is to run it.
class IncrementalReadingTest : public ArchiveStoreTest {
protected:
    // Reads the mark before reading. It then walks from the newest index down to the lowest
    // wanted, asking presence for every record. `take` returning false ends the walk, and reaching
    // the lowest index is reported. Whatever was taken is stored as one batch under `run_` with
    // decimals 2 and 2.
    Reading readArchive(const std::vector<ArchiveRecordBytes>& archive, const ReadingPlan& plan = {})
    {
        Reading result;
        const auto mark = store_->completeThrough(meter_, ArchiveKind::Hourly);
        EXPECT_TRUE(mark.ok());
        IncrementalReading reading(ArchiveKind::Hourly, *mark.value, plan.full);
        const int newest = static_cast<int>(archive.size()) - 1;
        // Example: 100 records with a count of 10 give lowest index 90, so indices 99..90 are
        // read.
        const int lowest = plan.count ? std::max(0, newest - *plan.count + 1) : 0;
        for (int index = newest; index >= lowest; --index) {
            // The check comes before counting, so `exchanges` equals `stopAfter` exactly.
            if (plan.stopAfter && result.exchanges == *plan.stopAfter) break;
            ++result.exchanges;
            const ArchiveRecordBytes& bytes = archive[static_cast<std::size_t>(index)];
            const auto presence = store_->presence(meter_, ArchiveKind::Hourly, bytes);
            EXPECT_TRUE(presence.ok());
            if (!reading.take(bytes, *presence.value)) break;
            if (index == lowest) reading.reachedLowestWanted();
        }
        std::vector<ArchiveRecordBytes> storage;
        const auto counts = store_->storeArchiveRecords(reading.batch(meter_, 2, 2, run_, storage));
        EXPECT_TRUE(counts.ok()) << StoreErrorText(counts.error).toStdString();
        if (counts.ok()) result.counts = *counts.value;
        result.stoppedAt = reading.stoppedAt();
        result.read = reading.recordsOldestFirst();
        return result;
    }
    std::optional<QString> mark()
    {
        const auto found = store_->completeThrough(meter_, ArchiveKind::Hourly);
        EXPECT_TRUE(found.ok());
        if (!found.ok() || !found.value->has_value()) return std::nullopt;
        return (*found.value)->isoText();
    }
    static QString TimeOf(int step) { return RecordTimeText(ArchiveKind::Hourly, step); }
    static QString RecordTimeText(ArchiveKind kind, int step)
    {
        return ArchiveTimeOf(kind, DecodeArchiveRecord(BytesOf(EntryAt(kind, step))))->isoText();
    }
};

TEST_P(IncrementalReadingTest, ReadsOnlyWhatIsNewAndFillsTheGapAReadingStoppedMidwayLeft)
{
    // With no mark yet, all 100 records are read, and the mark becomes step 99.
    auto archive = RecordRun(ArchiveKind::Hourly, 0, 100);
    const Reading first = readArchive(archive);
    EXPECT_EQ(first.exchanges, 100);
    EXPECT_EQ(first.counts.inserted, 100);
    EXPECT_EQ(mark(), TimeOf(99));

    EXPECT_EQ(readArchive(archive).exchanges, 1); // unchanged instrument: one exchange

    const auto newer = RecordRun(ArchiveKind::Hourly, 100, 50);
    archive.insert(archive.end(), newer.begin(), newer.end());
    // Indices 149..130 are read and inserted. The mark stays at step 99 because steps 100..129
    // have not been read.
    const Reading stopped = readArchive(archive, StoppedAfter(20));
    EXPECT_EQ(stopped.counts.inserted, 20);
    EXPECT_EQ(mark(), TimeOf(99)); // records 100..129 are not read yet

    const Reading next = readArchive(archive);
    EXPECT_EQ(next.exchanges, 51); // 149 down to 99, where the gap ends
    EXPECT_EQ(next.counts.inserted, 30);
    // 30 inserted are steps 129..100. 20 unchanged are steps 149..130, read again.
    EXPECT_EQ(next.counts.unchanged, 20);
    ASSERT_TRUE(next.stoppedAt.has_value());
    EXPECT_EQ(*next.stoppedAt, archive[99]);
    EXPECT_EQ(mark(), TimeOf(149));
    EXPECT_EQ(rawCount(QStringLiteral("archive_records")), 150);
    EXPECT_EQ(readArchive(archive).exchanges, 1);

    // The report covers the records read and the stored one before them: every line has its pair.
    std::vector<ArchiveRecord> reportRun { DecodeArchiveRecord(*next.stoppedAt) };
    for (const ArchiveRecordBytes& bytes : next.read)
        reportRun.push_back(DecodeArchiveRecord(bytes));
    std::vector<ArchiveRecord> expected;
    for (int index = 99; index < 150; ++index)
        expected.push_back(DecodeArchiveRecord(archive[static_cast<std::size_t>(index)]));
    const ArchiveReportSettings settings { 1234, 2, 2 };
    EXPECT_EQ(FormatArchiveReport(ArchiveKind::Hourly, settings, reportRun),
        FormatArchiveReport(ArchiveKind::Hourly, settings, expected));
}

// The clock went back ten hours: the new records repeat stored times with other bytes.
TEST_P(IncrementalReadingTest, RecordsOfAClockSetBackAreReadOnceAndKeptAsideAsConflicts)
{
    auto archive = RecordRun(ArchiveKind::Hourly, 0, 50);
    ASSERT_EQ(readArchive(archive).counts.inserted, 50);
    // Steps 40..44 are appended again with other bytes, as records after the stored step 49.
    for (int step = 40; step < 45; ++step) {
        sim::ArchiveEntry repeated = EntryAt(ArchiveKind::Hourly, step);
        repeated.forwardTotal += 100000; // the counters went on
        archive.push_back(BytesOf(repeated));
    }
    const Reading afterReset = readArchive(archive);
    // The five new records are Different and are taken as conflicts. Index 49 is Same at the mark
    // and stops the reading, which makes 6 exchanges. The mark does not fall to the repeated
    // times.
    EXPECT_EQ(afterReset.exchanges, 6);
    EXPECT_EQ(afterReset.counts.conflicts, 5);
    EXPECT_EQ(rawCount(QStringLiteral("archive_anomalies")), 5);
    EXPECT_EQ(mark(), TimeOf(49));

    sim::ArchiveEntry another = EntryAt(ArchiveKind::Hourly, 45);
    another.forwardTotal += 100000;
    archive.push_back(BytesOf(another));
    const Reading next = readArchive(archive);
    EXPECT_EQ(next.exchanges, 2); // the new one, then one kept aside before
    EXPECT_EQ(next.counts.conflicts, 1);
    // 5 conflicts from the earlier reading plus 1 from this one.
    EXPECT_EQ(runRecord().conflicts, 6);
}

TEST_P(IncrementalReadingTest, ACountBoundsTheReadingAndFullReadsEverythingAgain)
{
    const auto archive = RecordRun(ArchiveKind::Hourly, 0, 100);
    // Indices 99..90 are read and inserted, and the mark reaches step 99. A second bounded reading
    // stops at once on step 99.
    const Reading bounded = readArchive(archive, Counted(10));
    EXPECT_EQ(bounded.exchanges, 10);
    EXPECT_EQ(bounded.counts.inserted, 10);
    EXPECT_EQ(mark(), TimeOf(99));
    EXPECT_EQ(readArchive(archive, Counted(10)).exchanges, 1);

    // `--full` ignores the mark. All 100 records are read: the 90 missing ones are inserted and
    // the 10 already stored are unchanged.
    const Reading full = readArchive(archive, Full());
    EXPECT_EQ(full.exchanges, 100);
    EXPECT_EQ(full.counts.inserted, 90);
    EXPECT_EQ(full.counts.unchanged, 10);
    EXPECT_EQ(mark(), TimeOf(99));
}

// The mark rises with the batch that earns it, in its transaction, and never falls.
TEST_P(IncrementalReadingTest, TheMarkOnlyRisesAndOnlyWithItsBatch)
{
    EXPECT_FALSE(mark().has_value());
    const auto records = RecordRun(ArchiveKind::Hourly, 0, 20);
    ArchiveBatch batch;
    batch.meter = meter_;
    // The first ten records, steps 0..9, with the mark at step 9.
    batch.records = std::span(records).first(10);
    batch.completeThrough = ArchiveTimeOf(ArchiveKind::Hourly, DecodeArchiveRecord(records[9]));
    ASSERT_TRUE(store_->storeArchiveRecords(batch).ok());
    EXPECT_EQ(mark(), TimeOf(9));

    // A lower mark of step 3 leaves the stored mark at step 9.
    batch.completeThrough = ArchiveTimeOf(ArchiveKind::Hourly, DecodeArchiveRecord(records[3]));
    ASSERT_TRUE(store_->storeArchiveRecords(batch).ok());
    EXPECT_EQ(mark(), TimeOf(9));

    // The trigger rejects every insert, so the batch for steps 10..19 fails, and its mark of step
    // 19 must not be kept.
    if (isSqlite()) {
        ASSERT_TRUE(rawExec({ QStringLiteral(
            "CREATE TRIGGER poison BEFORE INSERT ON archive_records BEGIN SELECT RAISE(ABORT, 'poisoned'); END") }));
    } else {
        ASSERT_TRUE(rawExec({ QStringLiteral("CREATE FUNCTION poison() RETURNS trigger LANGUAGE plpgsql AS"
                                             " $$ BEGIN RAISE EXCEPTION 'poisoned'; END $$"),
            QStringLiteral(
                "CREATE TRIGGER poison BEFORE INSERT ON archive_records FOR EACH ROW EXECUTE FUNCTION poison()") }));
    }
    batch.records = std::span(records).last(10);
    batch.completeThrough = ArchiveTimeOf(ArchiveKind::Hourly, DecodeArchiveRecord(records[19]));
    ASSERT_FALSE(store_->storeArchiveRecords(batch).ok());
    EXPECT_EQ(mark(), TimeOf(9));
}

INSTANTIATE_TEST_SUITE_P(
    Backends, IncrementalReadingTest, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

// The reader asks the store only about records that may stop the reading; any
// other record is taken whatever the store would have said.
TEST(IncrementalReadingStop, OnlyARecordAtOrBeforeTheMarkMayStopTheReading)
{
    // The mark is step 50. The cases below test records after it, at it and before it, with and
    // without `--full`, with no mark, and with a month-13 time.
    const auto markTime
        = ArchiveTimeOf(ArchiveKind::Hourly, DecodeArchiveRecord(BytesOf(EntryAt(ArchiveKind::Hourly, 50))));
    ASSERT_TRUE(markTime);
    sim::ArchiveEntry impossible = EntryAt(ArchiveKind::Hourly, 40);
    impossible.month = 13;
    const struct {
        const char* name;
        ArchiveRecordBytes bytes;
        bool withMark;
        bool full;
        bool mayStop;
    } cases[] = {
        { "after the mark", BytesOf(EntryAt(ArchiveKind::Hourly, 60)), true, false, false },
        { "at the mark", BytesOf(EntryAt(ArchiveKind::Hourly, 50)), true, false, true },
        { "before the mark", BytesOf(EntryAt(ArchiveKind::Hourly, 40)), true, false, true },
        { "before the mark, --full", BytesOf(EntryAt(ArchiveKind::Hourly, 40)), true, true, false },
        { "no mark yet", BytesOf(EntryAt(ArchiveKind::Hourly, 40)), false, false, false },
        { "an impossible time", BytesOf(impossible), true, false, false },
    };
    for (const auto& c : cases) {
        const std::optional<ArchiveRecordTime> mark = c.withMark ? markTime : std::nullopt;
        // `mayStopAt` depends only on the bytes, the mark and `--full`, not on the store.
        EXPECT_EQ(IncrementalReading(ArchiveKind::Hourly, mark, c.full).mayStopAt(c.bytes), c.mayStop) << c.name;
        // For every presence, `take` stops the reading only when the record may stop it and the
        // store already holds it, as Same or KeptAside. Absent, Different and BadTime never stop
        // the reading.
        for (const RecordPresence presence : { RecordPresence::Absent, RecordPresence::Same, RecordPresence::KeptAside,
                 RecordPresence::Different, RecordPresence::BadTime }) {
            IncrementalReading reading(ArchiveKind::Hourly, mark, c.full);
            const bool stored = presence == RecordPresence::Same || presence == RecordPresence::KeptAside;
            EXPECT_EQ(reading.take(c.bytes, presence), !(c.mayStop && stored)) << c.name << int(presence);
        }
    }
}

} // namespace
