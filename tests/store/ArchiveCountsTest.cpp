// SPDX-License-Identifier: GPL-3.0-or-later
// Each archive's record count is kept with its batches, and the watched
// meters' spans and gaps come from it: it must equal the records stored,
// whatever the batches held, and an upgraded store must count what it held.
#include "StoreTestSupport.h"

#include "store/MeterPeriod.h"
#include "store/StoreSchema.h"

using namespace storetest;

namespace {

class ArchiveCountsTest : public ArchiveStoreTest {
protected:
    qint64 kept(ArchiveKind kind)
    {
        return rawValue(QStringLiteral("SELECT stored FROM archive_counts WHERE meter_id = %1 AND kind = '%2'")
                            .arg(meter_.value)
                            .arg(ArchiveKindName(kind)))
            .toLongLong();
    }
    qint64 counted(ArchiveKind kind)
    {
        return rawValue(QStringLiteral("SELECT count(*) FROM archive_records WHERE meter_id = %1 AND kind = '%2'")
                            .arg(meter_.value)
                            .arg(ArchiveKindName(kind)))
            .toLongLong();
    }
    // The watched span of the kind: what status, the metrics and the store window show.
    std::optional<ArchiveSpan> span(ArchiveKind kind)
    {
        const auto watched = store_->watchedMeters();
        EXPECT_TRUE(watched.ok()) << StoreErrorText(watched.error).toStdString();
        if (!watched.ok()) return std::nullopt;
        for (const WatchedMeter& meter : *watched.value)
            if (meter.id == meter_)
                for (const ArchiveSpan& found : meter.archives)
                    if (found.kind == kind) return found;
        return std::nullopt;
    }
};

struct Batch {
    const char* what;
    int first;
    int count;
    qint64 stored; // records of the archive after the batch
    qint64 missing;
};

TEST_P(ArchiveCountsTest, TheKeptCountIsTheRecordsStoredWhateverTheBatchesHeld)
{
    const Batch batches[] = {
        { "new records", 0, 50, 50, 0 },
        { "the same again", 0, 50, 50, 0 },
        { "half known, half new", 40, 20, 60, 0 },
        { "after a gap of ten hours", 70, 10, 70, 10 },
        { "the gap filled", 60, 10, 80, 0 },
    };
    for (const Batch& batch : batches) {
        SCOPED_TRACE(batch.what);
        ASSERT_TRUE(store(ArchiveKind::Hourly, RecordRun(ArchiveKind::Hourly, batch.first, batch.count), run_).ok());
        EXPECT_EQ(kept(ArchiveKind::Hourly), batch.stored);
        EXPECT_EQ(counted(ArchiveKind::Hourly), batch.stored);
        const auto found = span(ArchiveKind::Hourly);
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->stored, batch.stored);
        EXPECT_EQ(found->missing, batch.missing);
        EXPECT_EQ(found->first,
            *ArchiveTimeOf(ArchiveKind::Hourly, DecodeArchiveRecord(BytesOf(EntryAt(ArchiveKind::Hourly, 0)))));
    }

    // A record that conflicts with a stored one, and one with an impossible time: kept aside, not counted.
    sim::ArchiveEntry conflicting = EntryAt(ArchiveKind::Hourly, 3);
    conflicting.forwardTotal += 1;
    sim::ArchiveEntry impossible = EntryAt(ArchiveKind::Hourly, 4);
    impossible.month = 13;
    const auto aside = store(ArchiveKind::Hourly, { BytesOf(conflicting), BytesOf(impossible) }, run_);
    ASSERT_TRUE(aside.ok());
    EXPECT_EQ(aside.value->conflicts, 1);
    EXPECT_EQ(aside.value->bad, 1);
    EXPECT_EQ(kept(ArchiveKind::Hourly), 80);
    EXPECT_EQ(counted(ArchiveKind::Hourly), 80);
    // The other kinds have no count until they hold a record.
    EXPECT_FALSE(span(ArchiveKind::Daily).has_value());
    EXPECT_EQ(rawValue(QStringLiteral("SELECT count(*) FROM archive_counts WHERE kind = 'daily'")).toInt(), 0);
}

// Two stores on one database, as two programs writing at once: every record counted once.
TEST_P(ArchiveCountsTest, TwoWritersOfTheSameRecordsCountEachOnce)
{
    auto second = openStore();
    ASSERT_NE(second, nullptr);
    for (int round = 0; round < 4; ++round) {
        ArchiveBatch batch;
        batch.meter = meter_;
        batch.kind = ArchiveKind::Daily;
        const auto records = RecordRun(ArchiveKind::Daily, round * 5, 10);
        batch.records = records;
        ASSERT_TRUE((round % 2 ? *second : *store_).storeArchiveRecords(batch).ok());
    }
    EXPECT_EQ(counted(ArchiveKind::Daily), 25);
    EXPECT_EQ(kept(ArchiveKind::Daily), 25);
}

TEST_P(ArchiveCountsTest, AnUpgradedStoreCountsTheRecordsItHeld)
{
    ASSERT_TRUE(store(ArchiveKind::Hourly, RecordRun(ArchiveKind::Hourly, 0, 30), run_).ok());
    ASSERT_TRUE(store(ArchiveKind::Monthly, RecordRun(ArchiveKind::Monthly, 0, 7), run_).ok());
    store_.reset();
    // The store as the version before left it.
    ASSERT_TRUE(rawExec({ QStringLiteral("DROP INDEX reading_runs_by_meter"),
        QStringLiteral("DROP TABLE archive_counts"), QStringLiteral("UPDATE schema_version SET version = 4") }));
    store_ = openStore();
    ASSERT_NE(store_, nullptr);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT version FROM schema_version")).toInt(), StoreSchema::kCurrentVersion);
    EXPECT_EQ(kept(ArchiveKind::Hourly), 30);
    EXPECT_EQ(kept(ArchiveKind::Monthly), 7);
    const auto hourly = span(ArchiveKind::Hourly);
    ASSERT_TRUE(hourly.has_value());
    EXPECT_EQ(hourly->stored, 30);
    EXPECT_EQ(hourly->missing, 0);
    // And it goes on counting.
    ASSERT_TRUE(store(ArchiveKind::Hourly, RecordRun(ArchiveKind::Hourly, 25, 10), run_).ok());
    EXPECT_EQ(kept(ArchiveKind::Hourly), 35);
}

// The window's period: the records the export takes, for whole days of the meter's clock.
TEST_P(ArchiveCountsTest, APeriodHoldsTheRecordsOfItsDaysAndTheOneClosingIt)
{
    ASSERT_TRUE(store(ArchiveKind::Hourly, RecordRun(ArchiveKind::Hourly, 0, 72), run_).ok());
    const MeterPeriod day {
        .serialNumber = 1234, .kind = ArchiveKind::Hourly, .from = QDate(2024, 1, 2), .to = QDate(2024, 1, 2)
    };
    const auto records = PeriodRecords(*store_, day);
    ASSERT_TRUE(records.ok()) << StoreErrorText(records.error).toStdString();
    ASSERT_EQ(records.value->size(), 25u);
    EXPECT_EQ(records.value->front().time.isoText(), QStringLiteral("2024-01-02T00:00"));
    EXPECT_EQ(records.value->back().time.isoText(), QStringLiteral("2024-01-03T00:00"));
    const auto unknown = PeriodRecords(*store_,
        MeterPeriod {
            .serialNumber = 9, .kind = ArchiveKind::Hourly, .from = QDate(2024, 1, 2), .to = QDate(2024, 1, 2) });
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.error.problem, StoreProblem::UnknownMeter);
}

INSTANTIATE_TEST_SUITE_P(Backends, ArchiveCountsTest, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

} // namespace
