// SPDX-License-Identifier: GPL-3.0-or-later
// The watched meters' spans and gaps (status, the metrics, the store window)
// follow the records stored, whatever the batches held; an upgraded store
// gains the indexes they are counted in.
#include "StoreTestSupport.h"

#include "store/MeterPeriod.h"
#include "store/StoreSchema.h"

#include <QSqlDatabase>
#include <QSqlQuery>

using namespace storetest;

namespace {

class WatchedSpansTest : public ArchiveStoreTest {
protected:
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

// A meter's line is the one its newest run told; a run that told none (a
// store's older runs, a reading that did not say) leaves the one before.
TEST_P(WatchedSpansTest, AMetersLinkIsTheOneItsNewestRunTold)
{
    const auto linkOf = [this]() -> QString {
        const auto watched = store_->watchedMeters(false);
        EXPECT_TRUE(watched.ok()) << StoreErrorText(watched.error).toStdString();
        if (watched.ok())
            for (const WatchedMeter& meter : *watched.value)
                if (meter.id == meter_) return meter.link;
        return QStringLiteral("(not listed)");
    };
    EXPECT_EQ(linkOf(), QString());
    const struct {
        const char* told;
        const char* shown;
    } runs[] = { { "tcp:10.0.0.5:502", "tcp:10.0.0.5:502" }, { "serial:/dev/ttyUSB0", "serial:/dev/ttyUSB0" },
        { "", "serial:/dev/ttyUSB0" } };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.told);
        RunStart start;
        start.link = QString::fromUtf8(run.told);
        start.startedAt = QDateTime::currentDateTimeUtc();
        const auto begun = store_->beginRun(start);
        ASSERT_TRUE(begun.ok()) << StoreErrorText(begun.error).toStdString();
        ASSERT_TRUE(store_->setRunMeter(*begun.value, meter_).ok());
        EXPECT_EQ(linkOf(), QString::fromUtf8(run.shown));
    }
}

struct Batch {
    const char* what;
    int first;
    int count;
    qint64 stored; // records of the archive after the batch
    qint64 missing;
};

TEST_P(WatchedSpansTest, SpansFollowTheRecordsStoredWhateverTheBatchesHeld)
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
    EXPECT_EQ(counted(ArchiveKind::Hourly), 80);
    EXPECT_EQ(span(ArchiveKind::Hourly)->stored, 80);
    // The other kinds have no span until they hold a record.
    EXPECT_FALSE(span(ArchiveKind::Daily).has_value());
}

// Records a reading never reached, or that someone removed: the gap shows.
TEST_P(WatchedSpansTest, RecordsRemovedBehindTheStoresBackLeaveAGap)
{
    ASSERT_TRUE(store(ArchiveKind::Hourly, RecordRun(ArchiveKind::Hourly, 0, 30), run_).ok());
    ASSERT_TRUE(rawExec({ QStringLiteral("DELETE FROM archive_records WHERE kind = 'hourly' AND record_time IN"
                                         " ('2024-01-01T05:00', '2024-01-01T06:00')") }));
    const auto hourly = span(ArchiveKind::Hourly);
    ASSERT_TRUE(hourly.has_value());
    EXPECT_EQ(hourly->stored, 28);
    EXPECT_EQ(hourly->missing, 2);
}

TEST_P(WatchedSpansTest, AnUpgradedStoreGainsTheIndexesAndKeepsItsSpans)
{
    ASSERT_TRUE(store(ArchiveKind::Hourly, RecordRun(ArchiveKind::Hourly, 0, 30), run_).ok());
    ASSERT_TRUE(store(ArchiveKind::Monthly, RecordRun(ArchiveKind::Monthly, 0, 7), run_).ok());
    store_.reset();
    // The store as the version before left it.
    QStringList before { QStringLiteral("DROP INDEX reading_runs_by_meter"),
        QStringLiteral("ALTER TABLE reading_runs DROP COLUMN link"),
        QStringLiteral("UPDATE schema_version SET version = 4") };
    if (isSqlite()) before.prepend(QStringLiteral("DROP INDEX archive_records_keys"));
    ASSERT_TRUE(rawExec(before));
    store_ = openStore();
    ASSERT_NE(store_, nullptr);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT version FROM schema_version")).toInt(), StoreSchema::kCurrentVersion);
    const QString indexes = isSqlite()
        ? QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN"
                         " ('reading_runs_by_meter', 'archive_records_keys')")
        : QStringLiteral("SELECT count(*) FROM pg_indexes WHERE indexname = 'reading_runs_by_meter'");
    EXPECT_EQ(rawValue(indexes).toInt(), isSqlite() ? 2 : 1);
    const auto hourly = span(ArchiveKind::Hourly);
    ASSERT_TRUE(hourly.has_value());
    EXPECT_EQ(hourly->stored, 30);
    EXPECT_EQ(hourly->missing, 0);
    const auto monthly = span(ArchiveKind::Monthly);
    ASSERT_TRUE(monthly.has_value());
    EXPECT_EQ(monthly->stored, 7);
}

// The counting reads the narrow index of the keys, never every record's bytes.
TEST_P(WatchedSpansTest, TheSqliteCountReadsTheKeysIndex)
{
    if (!isSqlite()) GTEST_SKIP() << "PostgreSQL counts in its primary key's index";
    ASSERT_TRUE(store(ArchiveKind::Hourly, RecordRun(ArchiveKind::Hourly, 0, 30), run_).ok());
    QString plan;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("plan"));
        db.setDatabaseName(sqlitePath());
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        ASSERT_TRUE(query.exec(QStringLiteral("EXPLAIN QUERY PLAN SELECT meter_id, kind, COUNT(*), MIN(record_time),"
                                              " MAX(record_time) FROM archive_records GROUP BY meter_id, kind")));
        while (query.next())
            plan += query.value(3).toString() + u'\n';
    }
    QSqlDatabase::removeDatabase(QStringLiteral("plan"));
    EXPECT_TRUE(plan.contains(QStringLiteral("COVERING INDEX archive_records_keys"))) << plan.toStdString();
}

// The window's period: the records the export takes, for whole days of the meter's clock.
TEST_P(WatchedSpansTest, APeriodHoldsTheRecordsOfItsDaysAndTheOneClosingIt)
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

INSTANTIATE_TEST_SUITE_P(Backends, WatchedSpansTest, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

} // namespace
