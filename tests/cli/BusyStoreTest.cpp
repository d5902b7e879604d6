// SPDX-License-Identifier: GPL-3.0-or-later
// mirat-read --db as its own process while the store is slow or gone: an
// SQLite store that another program holds locked, a PostgreSQL server that is
// shut down and started again, Ctrl-C while the store waits. The meters are
// read all the same; what the store cannot take is the store's failure, never
// a meter's.

#include "CliTestSupport.h"
#include "SimulatedMeter.h"
#include "StoreToLookIn.h"

#include "common/PostgresCluster.h"
#include "instrument/OperatorTexts.h"
#include "store/MeterStore.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <memory>
#include <thread>

using namespace clitest;

namespace {

// Another program's write transaction on an SQLite store, holding its write
// lock from BEGIN IMMEDIATE until released.
class SqliteWriteLock {
public:
    explicit SqliteWriteLock(const QString& path)
        : name_(QStringLiteral("busy-store-lock-%1").arg(counter_.fetchAndAddRelaxed(1)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        // Should the reader be writing at this very moment, its transaction is short.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        held_ = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~SqliteWriteLock()
    {
        release();
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    bool held() const { return held_; }
    void release()
    {
        if (held_) QSqlQuery(QSqlDatabase::database(name_, false)).exec(QStringLiteral("COMMIT"));
        held_ = false;
    }

private:
    static inline QAtomicInt counter_;
    QString name_;
    bool held_ = false;
};

qint64 SqliteCount(const QString& path, const QString& table)
{
    const QString name = QStringLiteral("busy-store-count");
    qint64 count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QSqlQuery query(db);
        if (db.open() && query.exec(QStringLiteral("SELECT count(*) FROM ") + table) && query.next())
            count = query.value(0).toLongLong();
    }
    QSqlDatabase::removeDatabase(name);
    return count;
}

std::vector<ArchiveRecordBytes> SimHourly(sim::Instrument& instrument)
{
    std::vector<ArchiveRecordBytes> records;
    for (int index = 0; index < instrument.recordCount(sim::ArchiveKind::Hourly); ++index) {
        ArchiveRecordBytes bytes {};
        if (const auto record = instrument.record(sim::ArchiveKind::Hourly, index))
            std::copy(record->begin(), record->end(), bytes.begin());
        records.push_back(bytes);
    }
    return records;
}

std::vector<ArchiveRecordBytes> StoredHourly(MeterStore& store, std::uint16_t serial)
{
    std::vector<ArchiveRecordBytes> bytes;
    const auto meter = store.findMeter(QString::number(serial));
    if (!meter.ok() || !*meter.value) return bytes;
    const auto records = store.records((*meter.value)->id, ArchiveKind::Hourly, {});
    for (const StoredArchiveRecord& record : records.value.value_or(std::vector<StoredArchiveRecord> {}))
        bytes.push_back(record.bytes);
    return bytes;
}

// Simulated meters answering after `replyMs`, one TCP port each, and a targets file naming them m0, m1, ...
class Fleet {
public:
    Fleet(int meters, int replyMs)
    {
        sim::Scenario scenario = StillScenario();
        scenario.fleetSize = meters;
        scenario.faults.replyDelayMs = replyMs;
        sim_ = std::make_unique<sim::Simulator>(scenario);
        if (sim_->startTcp() == 0) return;
        QByteArray lines;
        for (int i = 0; i < meters; ++i)
            lines += QStringLiteral("m%1,tcp:127.0.0.1:%2\n").arg(i).arg(sim_->tcpPorts().at(i)).toUtf8();
        targets_ = dir_.filePath(QStringLiteral("fleet.csv"));
        if (!WriteFile(targets_, lines)) targets_.clear();
    }
    bool isValid() const { return !targets_.isEmpty(); }
    const QString& targets() const { return targets_; }
    sim::Simulator& sim() { return *sim_; }

private:
    QTemporaryDir dir_;
    std::unique_ptr<sim::Simulator> sim_;
    QString targets_;
};

// What the run and its store say of each meter: read, with its rows.
void ExpectEveryMeterRead(
    const ReaderRun& run, Fleet& fleet, int meters, RunOperation operation, const QString& storePath)
{
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_FALSE(run.out.contains(ExchangeFailureMessage(ExchangeError::NoAnswer))) << run.out.toStdString();
    const std::vector<QJsonObject> lines = JsonLines(run.out);
    for (int i = 0; i < meters; ++i)
        EXPECT_EQ(JsonMeter(lines, QStringLiteral("m%1").arg(i)).value("result").toString(), QStringLiteral("read"))
            << i << run.out.toStdString();

    const auto store = OpenStoreToLookIn(storePath);
    ASSERT_TRUE(store);
    const auto runs = store->recentRuns(100);
    ASSERT_TRUE(runs.ok());
    EXPECT_EQ(runs.value->size(), std::size_t(meters));
    for (const RunRecord& stored : *runs.value) {
        EXPECT_EQ(stored.outcome, RunOutcome::Read) << stored.targetName.toStdString();
        EXPECT_EQ(stored.operation, operation);
        EXPECT_TRUE(stored.meter.has_value()) << stored.targetName.toStdString();
        EXPECT_TRUE(stored.endedAt.has_value()) << stored.targetName.toStdString();
    }
    for (int i = 0; i < meters; ++i) {
        const auto meter = store->findMeter(QString::number(fleet.sim().serialNumber(i)));
        ASSERT_TRUE(meter.ok() && *meter.value) << i;
        EXPECT_EQ((*meter.value)->name, QStringLiteral("m%1").arg(i));
    }
}

// The figures: meters that answer in 1 s and are given 3 s, two at a
// time, while another program holds the store's write lock for 4.5 s.
TEST(BusyStore, ASqliteStoreLockedByAnotherProgramLeavesEveryAnsweringMeterRead)
{
    constexpr int kMeters = 3;
    constexpr int kReplyMs = 1000;
    constexpr int kTimeoutMs = 3000;
    constexpr int kLockMs = 4500;
    Fleet fleet(kMeters, kReplyMs);
    ASSERT_TRUE(fleet.isValid());
    QTemporaryDir dir;
    const QString storePath = dir.filePath(QStringLiteral("store.sqlite"));

    std::unique_ptr<SqliteWriteLock> lock;
    std::uint64_t requestsUnderTheLock = 0;
    QObject whileTheTestRuns; // the release's timer goes with the test
    const ReaderRun run = RunReader(Args({ "current", "--jobs", "2", "--json" })
            << QStringLiteral("--targets") << fleet.targets() << QStringLiteral("--db") << storePath
            << QStringLiteral("--timeout") << QString::number(kTimeoutMs),
        QStringLiteral("C"), [&](QProcess&) {
            // The store is open and the first meters are asked: the other program takes the store.
            if (fleet.sim().totalStats().requests == 0) return false;
            lock = std::make_unique<SqliteWriteLock>(storePath);
            QTimer::singleShot(kLockMs, Qt::PreciseTimer, &whileTheTestRuns, [&] {
                requestsUnderTheLock = fleet.sim().totalStats().requests;
                lock->release();
            });
            return true;
        });
    ASSERT_TRUE(lock && requestsUnderTheLock > 0) << "the store was never locked";
    // The meters were asked while the store waited: no exchange waits for the store.
    EXPECT_EQ(requestsUnderTheLock, std::uint64_t(kMeters));
    ExpectEveryMeterRead(run, fleet, kMeters, RunOperation::Current, storePath);
    EXPECT_EQ(SqliteCount(storePath, QStringLiteral("current_readings")), kMeters);
}

// The same with a slow PostgreSQL write: another session holds the meters'
// table locked, so the store's writes wait for it.
TEST(BusyStore, APostgresTableLockedByAnotherSessionLeavesEveryAnsweringMeterRead)
{
    constexpr int kMeters = 3;
    constexpr int kLockMs = 1500;
    PostgresCluster cluster;
    ASSERT_TRUE(cluster.start()) << cluster.errorText().toStdString();
    cluster.exportPassword();
    ASSERT_TRUE(cluster.createDatabase(QStringLiteral("meters"))) << cluster.errorText().toStdString();
    const QString address = cluster.url(QStringLiteral("meters"));
    // The tables, made by a first run, so that there is one to lock.
    ASSERT_TRUE(OpenStoreToLookIn(address));
    Fleet fleet(kMeters, 300);
    ASSERT_TRUE(fleet.isValid());

    // The other session runs on a thread of its own: this one answers for the meters meanwhile.
    std::thread otherSession;
    std::atomic<bool> lockEnded = false;
    bool locked = false;
    std::uint64_t requestsUnderTheLock = 0;
    const ReaderRun run = RunReader(Args({ "current", "--jobs", "2", "--json", "--timeout", "1000" })
            << QStringLiteral("--targets") << fleet.targets() << QStringLiteral("--db") << address,
        QStringLiteral("C"), [&](QProcess&) {
            if (!otherSession.joinable()) {
                if (fleet.sim().totalStats().requests == 0) return false;
                otherSession = std::thread([&] {
                    locked = cluster.runAsSuperuser(QStringLiteral("meters"),
                        { QStringLiteral("BEGIN"), QStringLiteral("LOCK TABLE meters IN ACCESS EXCLUSIVE MODE"),
                            QStringLiteral("SELECT pg_sleep(%1)").arg(kLockMs / 1000.0), QStringLiteral("COMMIT") });
                    lockEnded = true;
                });
                return false;
            }
            if (!lockEnded) return false;
            requestsUnderTheLock = fleet.sim().totalStats().requests;
            return true;
        });
    ASSERT_TRUE(otherSession.joinable());
    otherSession.join();
    ASSERT_TRUE(locked) << cluster.errorText().toStdString();
    EXPECT_EQ(requestsUnderTheLock, std::uint64_t(kMeters));
    ExpectEveryMeterRead(run, fleet, kMeters, RunOperation::Current, address);
}

// The archive reading asks the store between its exchanges: a store held
// locked holds those questions up, and the reading goes on when it is free.
TEST(BusyStore, ArchivesReadIntoALockedStoreAreAllStoredOnceItIsFree)
{
    constexpr int kMeters = 3;
    constexpr int kLockMs = 1500;
    Fleet fleet(kMeters, 10);
    ASSERT_TRUE(fleet.isValid());
    QTemporaryDir dir;
    const QString storePath = dir.filePath(QStringLiteral("store.sqlite"));

    std::unique_ptr<SqliteWriteLock> lock;
    QObject whileTheTestRuns; // the release's timer goes with the test
    const ReaderRun run = RunReader(Args({ "archive", "hourly", "--jobs", "2", "--json", "--timeout", "400" })
            << QStringLiteral("--targets") << fleet.targets() << QStringLiteral("--db") << storePath,
        QStringLiteral("C"), [&](QProcess&) {
            if (fleet.sim().totalStats().requests == 0) return false;
            lock = std::make_unique<SqliteWriteLock>(storePath);
            QTimer::singleShot(kLockMs, Qt::PreciseTimer, &whileTheTestRuns, [&] { lock->release(); });
            return true;
        });
    ASSERT_TRUE(lock) << "the store was never locked";
    EXPECT_FALSE(lock->held()) << "the run ended before the store was free";
    ExpectEveryMeterRead(run, fleet, kMeters, RunOperation::Archive, storePath);
    const auto store = OpenStoreToLookIn(storePath);
    ASSERT_TRUE(store);
    for (int i = 0; i < kMeters; ++i)
        EXPECT_EQ(StoredHourly(*store, fleet.sim().serialNumber(i)), SimHourly(fleet.sim().instrument(i))) << i;
}

// Ctrl-C during an archive reading while another program holds the store:
// the run waits for the store and keeps the records it read.
TEST(BusyStore, CtrlCWhileTheStoreIsLockedKeepsWhatWasRead)
{
    sim::Scenario scenario = StillScenario();
    scenario.faults.replyDelayMs = 30;
    SimulatedMeter meter(Route::Tcp, scenario);
    ASSERT_TRUE(meter.isValid());
    QTemporaryDir dir;
    const QString storePath = dir.filePath(QStringLiteral("store.sqlite"));
    constexpr int kLockMs = 1000;

    std::unique_ptr<SqliteWriteLock> lock;
    QObject whileTheTestRuns; // the release's timer goes with the test
    bool interrupted = false;
    const ReaderRun run = RunReader(QStringList { QStringLiteral("archive"), QStringLiteral("hourly"),
                                        QStringLiteral("--db"), storePath, QStringLiteral("--quiet") }
            + meter.connectionArgs(),
        QStringLiteral("C"), [&](QProcess& process) {
            const std::uint64_t requests = meter.sim().totalStats().requests;
            // The current data and a few records: the meter is known and the walk under way.
            if (!lock && requests >= 4) {
                lock = std::make_unique<SqliteWriteLock>(storePath);
                QTimer::singleShot(kLockMs, Qt::PreciseTimer, &whileTheTestRuns, [&] { lock->release(); });
            }
            if (!lock || requests < 8) return false;
            interrupted = ::kill(pid_t(process.processId()), SIGINT) == 0;
            return true;
        });
    ASSERT_TRUE(lock && interrupted);
    EXPECT_EQ(run.code, 130) << run.err.toStdString();
    EXPECT_FALSE(lock->held()) << "the run ended before its records were stored";
    const auto store = OpenStoreToLookIn(storePath);
    ASSERT_TRUE(store);
    const std::vector<ArchiveRecordBytes> kept = StoredHourly(*store, sim::kBuiltInSerialNumber);
    const std::vector<ArchiveRecordBytes> all = SimHourly(meter.instrument());
    ASSERT_GE(kept.size(), 7u);
    ASSERT_LT(kept.size(), all.size());
    EXPECT_EQ(kept, std::vector<ArchiveRecordBytes>(all.end() - std::ptrdiff_t(kept.size()), all.end()));
    const auto runs = store->recentRuns(1);
    ASSERT_TRUE(runs.ok() && !runs.value->empty());
    EXPECT_EQ(runs.value->front().outcome, RunOutcome::Stopped);
    EXPECT_EQ(runs.value->front().recordsStored, int(kept.size()));
}

// A PostgreSQL server shut down under a reading and started again: the
// meter's reading ends as the store's failure (the connection is lost), the
// meter is not taken for silent, and the next run stores every record once.
TEST(StoreGoneMidRun, APostgresServerShutDownAndStartedAgainFailsTheStoreNotTheMeter)
{
    PostgresCluster cluster;
    ASSERT_TRUE(cluster.start()) << cluster.errorText().toStdString();
    cluster.exportPassword();
    ASSERT_TRUE(cluster.createDatabase(QStringLiteral("meters"))) << cluster.errorText().toStdString();
    const QString address = cluster.url(QStringLiteral("meters"));
    sim::Scenario scenario = StillScenario();
    scenario.faults.replyDelayMs = 50;
    SimulatedMeter meter(Route::Tcp, scenario);
    ASSERT_TRUE(meter.isValid());
    const QStringList arguments = QStringList {
        QStringLiteral("archive"), QStringLiteral("hourly"), QStringLiteral("--db"), address, QStringLiteral("--quiet")
    } + meter.connectionArgs();

    // The server goes and comes back on a thread of its own: this one answers for the meter meanwhile.
    std::atomic<bool> stopped = false;
    std::atomic<bool> back = false;
    std::thread administrator;
    const ReaderRun failed = RunReader(arguments, QStringLiteral("C"), [&](QProcess&) {
        // The current data and five records: the reading is under way.
        if (meter.sim().totalStats().requests < 6) return false;
        administrator = std::thread([&] {
            stopped = cluster.stopServer();
            back = cluster.startAgain();
        });
        return true;
    });
    ASSERT_TRUE(administrator.joinable());
    administrator.join();
    ASSERT_TRUE(stopped && back) << cluster.errorText().toStdString();

    EXPECT_EQ(failed.code, 5) << failed.err.toStdString();
    const QString lost = QStringLiteral("Связь с сервером хранилища «%1» потеряна").arg(address);
    EXPECT_TRUE(failed.err.contains(lost)) << failed.err.toStdString();
    for (const QString& said : { failed.out, failed.err })
        EXPECT_FALSE(said.contains(ExchangeFailureMessage(ExchangeError::NoAnswer))) << said.toStdString();

    // What the lost connection left half done was undone: the next run stores every record, each once.
    const ReaderRun next = RunReader(arguments);
    ASSERT_EQ(next.code, 0) << next.err.toStdString();
    const auto store = OpenStoreToLookIn(address);
    ASSERT_TRUE(store);
    EXPECT_EQ(StoredHourly(*store, sim::kBuiltInSerialNumber), SimHourly(meter.instrument()));
    const auto runs = store->recentRuns(10);
    ASSERT_TRUE(runs.ok());
    int stored = 0;
    for (const RunRecord& run : *runs.value) {
        stored += run.recordsStored;
        EXPECT_EQ(run.conflicts, 0);
    }
    EXPECT_EQ(stored, kHourlyRecords);
}

} // namespace
