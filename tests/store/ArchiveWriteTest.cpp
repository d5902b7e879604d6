// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoreTestSupport.h"

#include <QSqlQuery>

using namespace storetest;

namespace {

// Wraps one entry's bytes as a one-record batch, for store calls that take a vector of records.
std::vector<ArchiveRecordBytes> One(const sim::ArchiveEntry& entry)
{
    return { BytesOf(entry) };
}

// Every TEST_P of this fixture runs once for each backend listed where the suite is instantiated
// at the end of the file.
class ArchiveWriteTest : public ArchiveStoreTest { };

TEST_P(ArchiveWriteTest, StoresNewRecordsOnceAndTheSameRecordsAgainChangeNothing)
{
    // Fifty consecutive hourly records, steps 0 through 49. The first store inserts all of them.
    // The second store offers the same bytes again and must find each one unchanged, with no
    // conflict and no anomaly row.
    const auto records = RecordRun(ArchiveKind::Hourly, 0, 50);
    const auto first = store(ArchiveKind::Hourly, records, run_);
    ASSERT_TRUE(first.ok()) << StoreErrorText(first.error).toStdString();
    EXPECT_EQ(first.value->inserted, 50);
    EXPECT_EQ(first.value->unchanged, 0);

    const auto again = store(ArchiveKind::Hourly, records, run_);
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.value->inserted, 0);
    EXPECT_EQ(again.value->unchanged, 50);
    EXPECT_EQ(again.value->conflicts, 0);
    EXPECT_EQ(rawCount(QStringLiteral("archive_records")), 50);
    EXPECT_EQ(rawCount(QStringLiteral("archive_anomalies")), 0);

    // The stored rows are compared index by index with the offered bytes, so `all` must return
    // them in record-time order, which here is step order.
    const auto stored = all(ArchiveKind::Hourly);
    ASSERT_EQ(stored.size(), 50u);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        EXPECT_EQ(stored[i].bytes, records[i]) << i;
        EXPECT_EQ(stored[i].forwardDecimals, 2);
        EXPECT_EQ(stored[i].reverseDecimals, 1);
    }
    // Both stores were made under `run_`, so the run record adds up the two calls: 50 stored by
    // the first and 50 unchanged by the second.
    const RunRecord run = runRecord();
    EXPECT_EQ(run.recordsStored, 50);
    EXPECT_EQ(run.recordsUnchanged, 50);
}

// The decoded columns hold the instrument's own integers: nothing passes through floating point.
TEST_P(ArchiveWriteTest, KeepsTheDecodedFieldsAsColumns)
{
    sim::ArchiveEntry entry = EntryAt(ArchiveKind::Hourly, 3);
    entry.forwardTotal = 9007199254740993LL; // 2^53 + 1: a double would lose the 1
    entry.reverseTotal = -5;
    entry.workTimeSeconds = -1;
    // Written as hex so that the column check below must read back its decimal value, 165.
    entry.faultCode = 0xA5;
    entry.agcVoltageHundredths = 65535;
    entry.failureCount = 40000;
    entry.pressure = 3.3f;
    ASSERT_TRUE(store(ArchiveKind::Hourly, One(entry)).ok());
    // The expected values in column order for step 3: time 2024-01-01T03:00, split into year 2024,
    // month 1, day 1 and hour 3. Then come the totals as set above, the decimals 2 and 1, work
    // time -1, fault code 165, and the AGC and failure values. Last is pressure read back as
    // "3.3".
    QStringList expected { QStringLiteral("hourly"), QStringLiteral("2024-01-01T03:00"), QStringLiteral("2024"),
        QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("3"), QStringLiteral("9007199254740993"),
        QStringLiteral("-5"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("-1"), QStringLiteral("165"),
        QStringLiteral("65535"), QStringLiteral("40000"), QStringLiteral("3.3") };
    // The string is split on ", " to query one column at a time. Each single-value `rawValue`
    // query works because the table holds only the one stored row.
    const QString columns = QStringLiteral("kind, record_time, year, month, day, hour, forward_total, reverse_total,"
                                           " forward_decimals, reverse_decimals, work_time, fault_code,"
                                           " agc_voltage_x100, failure_count, pressure");
    QStringList found;
    for (const QString& column : columns.split(QStringLiteral(", ")))
        found << rawValue(QStringLiteral("SELECT %1 FROM archive_records").arg(column.trimmed())).toString();
    EXPECT_EQ(found, expected);
}

TEST_P(ArchiveWriteTest, ADifferentRecordForAStoredTimeIsAConflictAndTheFirstStays)
{
    // `later` differs from `kept` only in its forward total, so both decode to the same time, step
    // 5.
    const sim::ArchiveEntry kept = EntryAt(ArchiveKind::Hourly, 5);
    sim::ArchiveEntry later = kept;
    later.forwardTotal += 1; // the instrument's clock went back and it counted on
    ASSERT_TRUE(store(ArchiveKind::Hourly, One(kept), run_).ok());

    // The second offer is not inserted. It is reported with its time, the bytes already stored and
    // the bytes offered.
    const auto conflict = store(ArchiveKind::Hourly, One(later), run_);
    ASSERT_TRUE(conflict.ok());
    EXPECT_EQ(conflict.value->conflicts, 1);
    EXPECT_EQ(conflict.value->inserted, 0);
    ASSERT_EQ(conflict.value->conflictList.size(), 1u);
    EXPECT_EQ(conflict.value->conflictList[0].time.isoText(), QStringLiteral("2024-01-01T05:00"));
    EXPECT_EQ(conflict.value->conflictList[0].stored, BytesOf(kept));
    EXPECT_EQ(conflict.value->conflictList[0].offered, BytesOf(later));

    // Met again, it is counted again but kept aside once.
    ASSERT_TRUE(store(ArchiveKind::Hourly, One(later), run_).ok());
    // After a third offer of `later`, only `kept` is in the archive. The anomaly table still has a
    // single "conflict" row for that time. The run's conflict count, however, counts both offers,
    // which gives 2.
    const auto stored = all(ArchiveKind::Hourly);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].bytes, BytesOf(kept));
    EXPECT_EQ(rawCount(QStringLiteral("archive_anomalies")), 1);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT reason FROM archive_anomalies")).toString(), QStringLiteral("conflict"));
    EXPECT_EQ(rawValue(QStringLiteral("SELECT record_time FROM archive_anomalies")).toString(),
        QStringLiteral("2024-01-01T05:00"));
    EXPECT_EQ(runRecord().conflicts, 2);
}

// A wrapped archive or a reset clock within one reading: stored oldest first, the older record stays.
TEST_P(ArchiveWriteTest, TwoRecordsOfOneTimeInOneBatchKeepTheOlder)
{
    // The batch holds step 2, step 3, and then step 2 again with other bytes. The first step-2
    // record is inserted and the third record is the conflict, so 2 are inserted and 1 conflicts.
    sim::ArchiveEntry older = EntryAt(ArchiveKind::Daily, 2);
    sim::ArchiveEntry newer = older;
    newer.forwardTotal += 500;
    const auto counts
        = store(ArchiveKind::Daily, { BytesOf(older), BytesOf(EntryAt(ArchiveKind::Daily, 3)), BytesOf(newer) });
    ASSERT_TRUE(counts.ok());
    EXPECT_EQ(counts.value->inserted, 2);
    EXPECT_EQ(counts.value->conflicts, 1);
    // `front()` is the earliest time, step 2, and it must carry the bytes that came first in the
    // batch.
    EXPECT_EQ(all(ArchiveKind::Daily).front().bytes, BytesOf(older));
}

TEST_P(ArchiveWriteTest, TheKindsAndTheMetersAreKeptApart)
{
    // Three hourly records, steps 0 to 2, all falling on 2024-01-01.
    const auto hourly = RecordRun(ArchiveKind::Hourly, 0, 3);
    // Daily and monthly records with the very same bytes are records of their own archives.
    ASSERT_TRUE(store(ArchiveKind::Hourly, hourly).ok());
    const auto daily = store(ArchiveKind::Daily, hourly);
    ASSERT_TRUE(daily.ok());
    EXPECT_EQ(daily.value->inserted, 1); // one day: the later two are the same day with other bytes
    EXPECT_EQ(daily.value->conflicts, 2);
    // A second meter receives the same three hourly bytes and inserts all of them. Stored records
    // are keyed by meter as well as by kind and time.
    const auto other = store_->registerMeter(4321, {}, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(other.ok());
    ArchiveBatch batch;
    batch.meter = *other.value;
    batch.kind = ArchiveKind::Hourly;
    batch.records = hourly;
    const auto otherMeter = store_->storeArchiveRecords(batch);
    ASSERT_TRUE(otherMeter.ok());
    EXPECT_EQ(otherMeter.value->inserted, 3);
}

// One row of the table below. Hour, day, month and year are the raw bytes written into the record,
// with year as the year of the century. `bad` says whether the store must reject the time.
struct BadTimeCase {
    const char* name;
    ArchiveKind kind;
    int hour, day, month, year;
    bool bad;
};

// Cases in a table within one test: the fixture's own parameter is the backend.
class ArchiveBadTimeTest : public ArchiveStoreTest { };

// Which fields count depends on the kind. A daily record's hour and a monthly record's day are not
// checked, so hour 24 and day 0 pass there. Year 24 is a leap year and 23 is not. Year 100 lies
// outside 0..99. Eight rows are bad, which the totals at the end of the test rely on.
const BadTimeCase kTimeCases[] = {
    { "Month13", ArchiveKind::Hourly, 5, 10, 13, 24, true },
    { "Month0", ArchiveKind::Monthly, 0, 1, 0, 24, true },
    { "Hour24", ArchiveKind::Hourly, 24, 10, 3, 24, true },
    { "Day0", ArchiveKind::Daily, 0, 0, 3, 24, true },
    { "February30", ArchiveKind::Daily, 0, 30, 2, 24, true },
    { "February29OfACommonYear", ArchiveKind::Hourly, 1, 29, 2, 23, true },
    { "Year100", ArchiveKind::Monthly, 0, 1, 5, 100, true },
    { "AllBitsSet", ArchiveKind::Hourly, 255, 255, 255, 255, true },
    { "February29OfALeapYear", ArchiveKind::Hourly, 1, 29, 2, 24, false },
    { "HourNotPartOfADay", ArchiveKind::Daily, 24, 10, 3, 24, false },
    { "DayNotPartOfAMonth", ArchiveKind::Monthly, 0, 0, 3, 24, false },
};

TEST_P(ArchiveBadTimeTest, ImpossibleTimesAreKeptAsideWithTheirBytesAndNeverMarkTheNewest)
{
    // All cases share one meter and `run_`, so stored state builds up across the loop. `good` is
    // step 0 of the case's kind and `odd` is step 1 with its time bytes overwritten.
    for (const BadTimeCase& timeCase : kTimeCases) {
        SCOPED_TRACE(timeCase.name);
        sim::ArchiveEntry good = EntryAt(timeCase.kind, 0);
        sim::ArchiveEntry odd = EntryAt(timeCase.kind, 1);
        odd.hour = static_cast<std::uint8_t>(timeCase.hour);
        odd.day = static_cast<std::uint8_t>(timeCase.day);
        odd.month = static_cast<std::uint8_t>(timeCase.month);
        odd.yearOfCentury = static_cast<std::uint8_t>(timeCase.year);
        odd.forwardTotal = 777000 + timeCase.hour; // distinct from every other case
        const ArchiveRecordBytes oddBytes = BytesOf(odd);
        // `good` is offered again in every case. After its first case it is simply found
        // unchanged.
        const auto counts = store(timeCase.kind, { BytesOf(good), oddBytes }, run_);
        ASSERT_TRUE(counts.ok()) << StoreErrorText(counts.error).toStdString();
        EXPECT_EQ(counts.value->bad, timeCase.bad ? 1 : 0);

        // A rejected record reports BadTime. An accepted one was inserted by the store call above
        // and so reports Same.
        const auto presence = store_->presence(meter_, timeCase.kind, oddBytes);
        ASSERT_TRUE(presence.ok());
        EXPECT_EQ(*presence.value, timeCase.bad ? RecordPresence::BadTime : RecordPresence::Same);
        if (!timeCase.bad) continue;
        ASSERT_EQ(counts.value->badList.size(), 1u);
        EXPECT_EQ(counts.value->badList[0], DecodeArchiveRecord(oddBytes));
        // The newest record is still `good`: a record kept aside for its time never becomes the
        // newest.
        const auto newest = store_->newestRecord(meter_, timeCase.kind);
        ASSERT_TRUE(newest.ok());
        ASSERT_TRUE(newest.value->has_value());
        EXPECT_EQ((*newest.value)->bytes, BytesOf(good));
        // Again: counted again, kept once.
        const auto again = store(timeCase.kind, { oddBytes });
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(again.value->bad, 1);
    }
    // 8 is the number of bad rows in the table, each kept once even though it was offered twice.
    // The run counts 8 and not 16 because each case's repeat was stored without `run_`.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT count(*) FROM archive_anomalies WHERE reason = 'bad_time'")).toInt(), 8);
    EXPECT_EQ(runRecord().badRecords, 8);
}

TEST_P(ArchiveWriteTest, NewestAndEarlierRecordsFollowTheRecordTimesNotTheOrderOfStoring)
{
    // Steps 100..109 are stored before steps 0..9. The newest record is still step 109, because it
    // has the latest time.
    ASSERT_TRUE(store(ArchiveKind::Hourly, RecordRun(ArchiveKind::Hourly, 100, 10)).ok());
    ASSERT_TRUE(store(ArchiveKind::Hourly, RecordRun(ArchiveKind::Hourly, 0, 10)).ok());
    const auto newest = store_->newestRecord(meter_, ArchiveKind::Hourly);
    ASSERT_TRUE(newest.ok());
    ASSERT_TRUE(newest.value->has_value());
    EXPECT_EQ((*newest.value)->bytes, BytesOf(EntryAt(ArchiveKind::Hourly, 109)));

    // The time of step 100. The latest record before it is step 9, since steps 10..99 were never
    // stored.
    const auto time
        = ArchiveTimeOf(ArchiveKind::Hourly, DecodeArchiveRecord(BytesOf(EntryAt(ArchiveKind::Hourly, 100))));
    ASSERT_TRUE(time.has_value());
    const auto before = store_->recordBefore(meter_, ArchiveKind::Hourly, *time);
    ASSERT_TRUE(before.ok());
    ASSERT_TRUE(before.value->has_value());
    EXPECT_EQ((*before.value)->bytes, BytesOf(EntryAt(ArchiveKind::Hourly, 9)));

    // With no daily records stored, the call succeeds and returns an empty optional.
    const auto noDaily = store_->newestRecord(meter_, ArchiveKind::Daily);
    ASSERT_TRUE(noDaily.ok());
    EXPECT_FALSE(noDaily.value->has_value());
}

TEST_P(ArchiveWriteTest, PresenceTellsAbsentSameDifferentAndKeptAside)
{
    // `other` has the same time as `entry` but a different reverse total.
    const sim::ArchiveEntry entry = EntryAt(ArchiveKind::Monthly, 4);
    sim::ArchiveEntry other = entry;
    other.reverseTotal += 1;
    const auto before = store_->presence(meter_, ArchiveKind::Monthly, BytesOf(entry));
    ASSERT_TRUE(before.ok());
    EXPECT_EQ(*before.value, RecordPresence::Absent);
    ASSERT_TRUE(store(ArchiveKind::Monthly, One(entry)).ok());
    EXPECT_EQ(*store_->presence(meter_, ArchiveKind::Monthly, BytesOf(entry)).value, RecordPresence::Same);
    EXPECT_EQ(*store_->presence(meter_, ArchiveKind::Monthly, BytesOf(other)).value, RecordPresence::Different);
    // Storing `other` makes a conflict. From then on its bytes report KeptAside rather than
    // Different.
    ASSERT_TRUE(store(ArchiveKind::Monthly, One(other)).ok());
    EXPECT_EQ(*store_->presence(meter_, ArchiveKind::Monthly, BytesOf(other)).value, RecordPresence::KeptAside);
    // Presence is looked up within one kind, so the daily archive knows nothing of the monthly
    // record.
    EXPECT_EQ(*store_->presence(meter_, ArchiveKind::Daily, BytesOf(other)).value, RecordPresence::Absent);
}

// Optional date bounds for a query and the first and last expected steps. An absent bound leaves
// that side open.
struct RangeCase {
    const char* name;
    ArchiveKind kind;
    std::optional<QDate> from;
    std::optional<QDate> to;
    int firstStep;
    int lastStep; // inclusive; -1 when none
};

TEST_P(ArchiveWriteTest, RecordsBetweenDatesInTheKindsOwnTerms)
{
    // Steps from 2024-01-01: hourly 0..99 (to 2024-01-05 03:00), daily 0..99 (to 2024-04-09), monthly 0..14 (to
    // 2025-03).
    ASSERT_TRUE(store(ArchiveKind::Hourly, RecordRun(ArchiveKind::Hourly, 0, 100)).ok());
    ASSERT_TRUE(store(ArchiveKind::Daily, RecordRun(ArchiveKind::Daily, 0, 100)).ok());
    ASSERT_TRUE(store(ArchiveKind::Monthly, RecordRun(ArchiveKind::Monthly, 0, 15)).ok());
    // The dates are inclusive and are read in each kind's own unit. 2024-01-02 is hours 24..47,
    // and from 2024-01-05 means hours 96..99. February is days 31..59, since 2024 is a leap year.
    // For months, only those whose first day lies in the range count, so March 15 to June 1 gives
    // April to June, steps 3..5.
    const RangeCase cases[] = {
        { "AllHourly", ArchiveKind::Hourly, std::nullopt, std::nullopt, 0, 99 },
        { "OneDayOfHours", ArchiveKind::Hourly, QDate(2024, 1, 2), QDate(2024, 1, 2), 24, 47 },
        { "HoursFrom", ArchiveKind::Hourly, QDate(2024, 1, 5), std::nullopt, 96, 99 },
        { "DaysOfFebruary", ArchiveKind::Daily, QDate(2024, 2, 1), QDate(2024, 2, 29), 31, 59 },
        { "DaysUntil", ArchiveKind::Daily, std::nullopt, QDate(2024, 1, 3), 0, 2 },
        { "MonthsStartingInTheRange", ArchiveKind::Monthly, QDate(2024, 3, 15), QDate(2024, 6, 1), 3, 5 },
        { "MonthFromItsFirstDay", ArchiveKind::Monthly, QDate(2024, 3, 1), QDate(2024, 3, 31), 2, 2 },
        { "NothingInRange", ArchiveKind::Daily, QDate(2030, 1, 1), std::nullopt, 0, -1 },
    };
    for (const RangeCase& range : cases) {
        SCOPED_TRACE(range.name);
        const auto found = store_->records(meter_, range.kind, { range.from, range.to });
        ASSERT_TRUE(found.ok());
        // Example: 47 - 24 + 1 = 24 hours. A lastStep of -1 expects nothing.
        const int expected = range.lastStep < 0 ? 0 : range.lastStep - range.firstStep + 1;
        ASSERT_EQ(static_cast<int>(found.value->size()), expected);
        if (expected == 0) continue;
        EXPECT_EQ(found.value->front().bytes, BytesOf(EntryAt(range.kind, range.firstStep)));
        EXPECT_EQ(found.value->back().bytes, BytesOf(EntryAt(range.kind, range.lastStep)));
    }
}

// A failure on the seventh record of a batch, raised by the database itself.
TEST_P(ArchiveWriteTest, ABatchThatFailsMidwayLeavesNothingOfItself)
{
    // Five records are committed before the trigger exists, and they must survive the failed
    // batch.
    ASSERT_TRUE(store(ArchiveKind::Hourly, RecordRun(ArchiveKind::Hourly, 0, 5), run_).ok());
    const qint64 poisoned = EntryAt(ArchiveKind::Hourly, 11).forwardTotal;
    // SQLite accepts a trigger body directly. PostgreSQL needs a trigger function first and then a
    // trigger that calls it.
    if (isSqlite()) {
        ASSERT_TRUE(rawExec({ QStringLiteral("CREATE TRIGGER poison BEFORE INSERT ON archive_records"
                                             " WHEN NEW.forward_total = %1 BEGIN SELECT RAISE(ABORT, 'poisoned'); END")
                                  .arg(poisoned) }));
    } else {
        ASSERT_TRUE(rawExec({ QStringLiteral("CREATE FUNCTION poison() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
                                             " IF NEW.forward_total = %1 THEN RAISE EXCEPTION 'poisoned'; END IF;"
                                             " RETURN NEW; END $$")
                                  .arg(poisoned),
            QStringLiteral(
                "CREATE TRIGGER poison BEFORE INSERT ON archive_records FOR EACH ROW EXECUTE FUNCTION poison()") }));
    }
    // Steps 5..14 include step 11, whose forward total fires the trigger. The database's message
    // must reach the error detail. The row count and the run's stored count both stay at 5, so
    // nothing of the failed batch is kept.
    const auto failed = store(ArchiveKind::Hourly, RecordRun(ArchiveKind::Hourly, 5, 10), run_);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error.problem, StoreProblem::Failed);
    EXPECT_TRUE(failed.error.detail.contains(QStringLiteral("poisoned"))) << failed.error.detail.toStdString();
    EXPECT_EQ(rawCount(QStringLiteral("archive_records")), 5);
    EXPECT_EQ(runRecord().recordsStored, 5);

    // The store goes on working once the cause is gone.
    ASSERT_TRUE(rawExec({ QStringLiteral("DROP TRIGGER poison%1")
                              .arg(isSqlite() ? QString() : QStringLiteral(" ON archive_records")) }));
    // Once the trigger is dropped, the same ten records are all inserted, and the run count
    // reaches 5 + 10 = 15.
    const auto retried = store(ArchiveKind::Hourly, RecordRun(ArchiveKind::Hourly, 5, 10), run_);
    ASSERT_TRUE(retried.ok());
    EXPECT_EQ(retried.value->inserted, 10);
    EXPECT_EQ(runRecord().recordsStored, 15);
}

// `BackendName` names each instantiation after its backend.
INSTANTIATE_TEST_SUITE_P(Backends, ArchiveWriteTest, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);
INSTANTIATE_TEST_SUITE_P(
    Backends, ArchiveBadTimeTest, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

} // namespace
