// SPDX-License-Identifier: GPL-3.0-or-later
// The store on a thread of its own: opened and used there, jobs in the order
// given, answers that resume their coroutines on the caller's thread, and a
// caller whose event loop runs on while the store waits for a lock.

#include "StoreTestSupport.h"

#include "common/AwaitTask.h"
#include "store/StoreThread.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <numeric>

using namespace storetest;

namespace {

std::unique_ptr<StoreThread> OpenOnItsThread(const StoreLocation& location)
{
    StoreThread::Opened opened = Await(StoreThread::Open(location));
    if (const StoreError* error = std::get_if<StoreError>(&opened)) {
        ADD_FAILURE() << StoreErrorText(*error).toStdString();
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<StoreThread>>(opened));
}

// Where the job ran, and where its coroutine went on after the answer.
struct Threads {
    QThread* job = nullptr;
    QThread* resumed = nullptr;
};

Task<Threads> AskWhere(StoreThread& store)
{
    std::function<QThread*(MeterStore&)> where = [](MeterStore&) { return QThread::currentThread(); };
    Threads threads;
    threads.job = co_await store.ask<QThread*>(std::move(where), nullptr);
    threads.resumed = QThread::currentThread();
    co_return threads;
}

class StoreThreadTest : public StoreTest { };

TEST_P(StoreThreadTest, JobsRunOnTheStoresThreadAndAnswersComeBackToTheCallers)
{
    const auto store = OpenOnItsThread(location());
    ASSERT_TRUE(store);
    const Threads threads = Await(AskWhere(*store));
    EXPECT_NE(threads.job, nullptr);
    EXPECT_NE(threads.job, QThread::currentThread());
    EXPECT_EQ(threads.resumed, QThread::currentThread());
    Await(store->close());
}

TEST_P(StoreThreadTest, JobsRunInTheOrderGivenAndAQuestionSeesTheWritesGivenBeforeIt)
{
    constexpr int kMeters = 40;
    const auto store = OpenOnItsThread(location());
    ASSERT_TRUE(store);
    auto order = std::make_shared<std::vector<int>>(); // touched on the store's thread only
    for (int i = 0; i < kMeters; ++i)
        store->post([order, i](MeterStore& meters) {
            order->push_back(i);
            meters.registerMeter(
                static_cast<std::uint16_t>(1000 + i), QStringLiteral("m%1").arg(i), QDateTime::currentDateTimeUtc());
        });
    std::function<std::vector<int>(MeterStore&)> registered = [order](MeterStore& meters) {
        std::vector<int> found;
        for (const MeterInfo& meter : meters.meters().value.value_or(std::vector<MeterInfo> {}))
            found.push_back(meter.serialNumber - 1000);
        return found == *order ? found : std::vector<int> {};
    };
    std::vector<int> expected(kMeters);
    std::iota(expected.begin(), expected.end(), 0);
    EXPECT_EQ(Await(store->ask<std::vector<int>>(std::move(registered), {})), expected);
}

TEST_P(StoreThreadTest, AfterCloseAQuestionGetsTheAnswerForAStoreGone)
{
    const auto store = OpenOnItsThread(location());
    ASSERT_TRUE(store);
    Await(store->close());
    std::function<int(MeterStore&)> asked = [](MeterStore&) { return 1; };
    EXPECT_EQ(Await(store->ask<int>(std::move(asked), -1)), -1);
}

INSTANTIATE_TEST_SUITE_P(Backends, StoreThreadTest, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

TEST(StoreThreadOpen, AStoreThatCannotBeOpenedSaysWhy)
{
    QTemporaryDir dir;
    StoreLocation location;
    location.filePath = dir.filePath(QStringLiteral("no/such/folder/meters.db"));
    StoreThread::Opened opened = Await(StoreThread::Open(location));
    ASSERT_TRUE(std::holds_alternative<StoreError>(opened));
    EXPECT_EQ(std::get<StoreError>(opened).problem, StoreProblem::CannotOpen);
}

// Another program's write transaction, holding the SQLite store's write lock.
class OtherProgramsLock {
public:
    explicit OtherProgramsLock(const QString& path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
        db.setDatabaseName(path);
        held_ = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~OtherProgramsLock()
    {
        release();
        QSqlDatabase::database(kName, false).close();
        QSqlDatabase::removeDatabase(kName);
    }
    bool held() const { return held_; }
    void release()
    {
        if (held_) QSqlQuery(QSqlDatabase::database(kName, false)).exec(QStringLiteral("COMMIT"));
        held_ = false;
    }

private:
    static inline const QString kName = QStringLiteral("other-programs-lock");
    bool held_ = false;
};

TEST(StoreThreadBusy, AWriteWaitingForALockLeavesTheCallersEventLoopRunning)
{
    constexpr int kLockMs = 600;
    constexpr int kTickMs = 20;
    QTemporaryDir dir;
    StoreLocation location;
    location.filePath = dir.filePath(QStringLiteral("meters.db"));
    const auto store = OpenOnItsThread(location);
    ASSERT_TRUE(store);
    OtherProgramsLock lock(location.filePath);
    ASSERT_TRUE(lock.held());

    store->post([](MeterStore& meters) { meters.registerMeter(1234, QString(), QDateTime::currentDateTimeUtc()); });
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(kTickMs);
    QTimer::singleShot(kLockMs, &tick, [&] { lock.release(); });
    QElapsedTimer waited;
    waited.start();
    std::function<std::size_t(MeterStore&)> count
        = [](MeterStore& meters) { return meters.meters().value.value_or(std::vector<MeterInfo> {}).size(); };
    EXPECT_EQ(Await(store->ask<std::size_t>(std::move(count), 0)), 1u);
    EXPECT_GE(waited.elapsed(), kLockMs - 50);
    // The caller's timers kept their pace while the store waited (a blocked loop would count none).
    EXPECT_GE(ticks, kLockMs / kTickMs / 2);
}

} // namespace
