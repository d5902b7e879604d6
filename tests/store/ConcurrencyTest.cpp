// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoreTestSupport.h"

#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <future>
#include <thread>

using namespace storetest;

namespace {

// Both writers store the same 4 × 150 = 600 records.
constexpr int kMeters = 4;
constexpr int kRecordsPerMeter = 150;

// Sums of one writer's counts over all its meters. `error` is left default on success, and the
// test expects its problem to be None.
struct WriterResult {
    StoreError error;
    int inserted = 0;
    int unchanged = 0;
    int conflicts = 0;
};

// One writer of the fleet, on a connection of its own, as one mirat-read
// process would be. `newestFirst` writes each meter's records the other way
// round, so that two writers meet in the middle and the database must part them.
WriterResult WriteFleet(const StoreLocation& location, std::atomic<int>& ready, bool newestFirst)
{
    // `ready` is raised even when opening fails. That way the other writer never spins forever,
    // and both start writing at about the same moment.
    WriterResult result;
    auto opened = MeterStore::open(location);
    ++ready;
    while (ready.load() < 2)
        std::this_thread::yield();
    if (!opened.ok()) {
        result.error = opened.error;
        return result;
    }
    MeterStore& store = **opened.value;
    // Both writers register the same four meter numbers, 1000..1003, and each expects to get an id
    // back.
    for (int meter = 0; meter < kMeters; ++meter) {
        const auto id = store.registerMeter(static_cast<std::uint16_t>(1000 + meter), QStringLiteral("m%1").arg(meter),
            QDateTime::currentDateTimeUtc());
        if (!id.ok()) {
            result.error = id.error;
            return result;
        }
        // Each meter's run starts 7 steps later than the previous one's. One writer reverses its
        // order, so the writers begin at opposite ends of each run.
        auto records = RecordRun(ArchiveKind::Hourly, meter * 7, kRecordsPerMeter);
        if (newestFirst) std::reverse(records.begin(), records.end());
        ArchiveBatch batch;
        batch.meter = *id.value;
        batch.records = records;
        const auto counts = store.storeArchiveRecords(batch);
        if (!counts.ok()) {
            result.error = counts.error;
            return result;
        }
        result.inserted += counts.value->inserted;
        result.unchanged += counts.value->unchanged;
        result.conflicts += counts.value->conflicts;
    }
    return result;
}

// LockHolder opens a connection named after its own address, so two holders alive at once never
// share a connection name. On SQLite, BEGIN IMMEDIATE takes the file's write lock. On PostgreSQL,
// the table is locked exclusively inside an open transaction. If any step fails, `held_` stays
// false and the query and connection errors are joined into `error_`.
class ConcurrencyTest : public StoreTest {
protected:
    // Holds the store's write lock on a connection of its own until released.
    class LockHolder {
    public:
        LockHolder(const StoreTest& test, const StoreLocation& location, bool sqlite)
            : name_(QStringLiteral("lock-holder-%1").arg(reinterpret_cast<quintptr>(this)))
        {
            QSqlDatabase db
                = QSqlDatabase::addDatabase(sqlite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name_);
            if (sqlite) {
                db.setDatabaseName(location.filePath);
            } else {
                db.setHostName(location.host);
                db.setPort(location.port);
                db.setDatabaseName(location.database);
                db.setUserName(location.user);
            }
            QSqlQuery query(db);
            held_ = db.open() && query.exec(sqlite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"))
                && (sqlite || query.exec(QStringLiteral("LOCK TABLE archive_records IN ACCESS EXCLUSIVE MODE")));
            if (!held_) error_ = query.lastError().text() + db.lastError().text();
            (void)test;
        }
        // Rolls back and closes before removing the connection. `release` does nothing on a closed
        // connection, so an earlier explicit call is harmless.
        ~LockHolder()
        {
            release();
            QSqlDatabase::removeDatabase(name_);
        }
        void release()
        {
            if (!QSqlDatabase::contains(name_)) return;
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            if (db.isOpen()) {
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                db.close();
            }
        }
        bool held() const { return held_; }
        QString error() const { return error_; }

    private:
        QString name_;
        bool held_ = false;
        QString error_;
    };
};

TEST_P(ConcurrencyTest, TwoWritersOfTheSameFleetAtOnceStoreEveryRecordExactlyOnce)
{
    // Writers that meet in the middle deadlock, and the 50 ms `deadlock_timeout` lets the server
    // resolve that quickly.
    if (!isSqlite()) {
        // Writers meeting in the middle deadlock; let the server notice it soon.
        ASSERT_TRUE(SharedPostgresCluster()->runAsSuperuser(QStringLiteral("postgres"),
            { QStringLiteral("ALTER DATABASE \"%1\" SET deadlock_timeout = '50ms'").arg(database_) }));
    }
    { // the tables exist before the race, which is then about the records alone
        // The store is opened and dropped at once, only to create the tables.
        ASSERT_NE(openStore(), nullptr);
    }
    std::atomic<int> ready { 0 };
    auto first = std::async(std::launch::async, [&] { return WriteFleet(location(), ready, false); });
    auto second = std::async(std::launch::async, [&] { return WriteFleet(location(), ready, true); });
    const WriterResult a = first.get();
    const WriterResult b = second.get();
    ASSERT_EQ(a.error.problem, StoreProblem::None) << StoreErrorText(a.error).toStdString();
    ASSERT_EQ(b.error.problem, StoreProblem::None) << StoreErrorText(b.error).toStdString();

    // 600 in all. Each record must be inserted by exactly one writer. Each writer must find every
    // record either inserted or unchanged, with no conflict. The distinct-key count below must
    // match the row count, so no key appears twice.
    const int total = kMeters * kRecordsPerMeter;
    EXPECT_EQ(a.inserted + b.inserted, total);
    EXPECT_EQ(a.inserted + a.unchanged, total);
    EXPECT_EQ(b.inserted + b.unchanged, total);
    EXPECT_EQ(a.conflicts + b.conflicts, 0);
    EXPECT_EQ(rawCount(QStringLiteral("archive_records")), total);
    EXPECT_EQ(rawCount(QStringLiteral("meters")), kMeters);
    EXPECT_EQ(rawValue(QStringLiteral("SELECT count(*) FROM (SELECT DISTINCT meter_id, kind, record_time"
                                      " FROM archive_records) AS keys"))
                  .toInt(),
        total);
}

// The store does not exist yet, so both calls race to create it. The schema version table must end
// with a single row.
TEST_P(ConcurrencyTest, TwoProgramsCreatingOneNewStoreAtOnceBothOpenIt)
{
    std::atomic<int> ready { 0 };
    auto open = [&] {
        ++ready;
        while (ready.load() < 2)
            std::this_thread::yield();
        return MeterStore::open(location()).error;
    };
    auto first = std::async(std::launch::async, open);
    auto second = std::async(std::launch::async, open);
    const StoreError a = first.get();
    const StoreError b = second.get();
    EXPECT_EQ(a.problem, StoreProblem::None) << StoreErrorText(a).toStdString();
    EXPECT_EQ(b.problem, StoreProblem::None) << StoreErrorText(b).toStdString();
    EXPECT_EQ(rawCount(QStringLiteral("schema_version")), 1);
}

TEST_P(ConcurrencyTest, AStoreHeldByAnotherProgramIsWaitedForABoundedTimeThenNamed)
{
    StoreOptions shortWait;
    // 400 ms keeps the test short. The elapsed bounds below check that the store waited about that
    // long and then gave up, well within 5 s.
    shortWait.lockWait = std::chrono::milliseconds(400);
    auto store = openStore(shortWait);
    ASSERT_NE(store, nullptr);
    const auto meter = store->registerMeter(1, {}, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(meter.ok());
    const auto records = RecordRun(ArchiveKind::Hourly, 0, 20);
    ArchiveBatch batch;
    batch.meter = *meter.value;
    batch.records = records;

    LockHolder holder(*this, location(), isSqlite());
    ASSERT_TRUE(holder.held()) << holder.error().toStdString();
    QElapsedTimer waited;
    waited.start();
    const auto refused = store->storeArchiveRecords(batch);
    const qint64 elapsed = waited.elapsed();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error.problem, StoreProblem::Locked);
    EXPECT_GE(elapsed, 380);
    EXPECT_LT(elapsed, 5000);
    // The error text must name the store by its display name.
    EXPECT_EQ(StoreErrorText(refused.error),
        QStringLiteral("Хранилище «%1» занято другой программой: ожидание 1 с истекло").arg(location().displayName()));

    // After the lock is released, the refused batch stores all 20 records, so the refusal left
    // nothing behind.
    holder.release();
    const auto stored = store->storeArchiveRecords(batch);
    ASSERT_TRUE(stored.ok()) << StoreErrorText(stored.error).toStdString();
    EXPECT_EQ(stored.value->inserted, 20);
}

// With the real wait, a writer that finishes within it is simply waited for.
TEST_P(ConcurrencyTest, AShortHoldIsWaitedOutWithTheDefaultWait)
{
    auto store = openStore();
    ASSERT_NE(store, nullptr);
    const auto meter = store->registerMeter(1, {}, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(meter.ok());
    const auto records = RecordRun(ArchiveKind::Daily, 0, 5);
    ArchiveBatch batch;
    batch.meter = *meter.value;
    batch.kind = ArchiveKind::Daily;
    batch.records = records;

    std::promise<bool> held;
    // The holder runs on another thread and keeps the lock for 800 ms. The promise makes the store
    // call start only once the lock is taken.
    auto holding = std::async(std::launch::async, [&] {
        LockHolder holder(*this, location(), isSqlite());
        held.set_value(holder.held());
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
    });
    ASSERT_TRUE(held.get_future().get());
    QElapsedTimer waited;
    waited.start();
    const auto stored = store->storeArchiveRecords(batch);
    // At least 500 ms shows the call waited for the holder. `holding.get()` then joins the thread,
    // whose holder is destroyed and the lock released when the lambda returns.
    EXPECT_GE(waited.elapsed(), 500);
    holding.get();
    ASSERT_TRUE(stored.ok()) << StoreErrorText(stored.error).toStdString();
    EXPECT_EQ(stored.value->inserted, 5);
}

INSTANTIATE_TEST_SUITE_P(Backends, ConcurrencyTest, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

} // namespace
