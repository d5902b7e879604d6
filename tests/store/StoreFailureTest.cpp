// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoreTestSupport.h"
#include "common/FileSizeLimit.h"
#include "common/RefusingPort.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>

using namespace storetest;

namespace {

// Tests what the store does when writing or connecting fails. For SQLite, a batch of hourly
// records is cut off by a file-size limit, either as an error in this process or as the signal
// that kills a child process. Afterwards the database must pass its integrity check, still hold
// the first hundred records and accept ten more. For PostgreSQL it checks a port nobody listens
// on, where the password may come from, and a connection that the server ends. LargestStoreFile
// sizes the limits from the database file and its -wal and -shm files.
qint64 LargestStoreFile(const QString& path)
{
    qint64 largest = 0;
    for (const QString& suffix : { QString(), QStringLiteral("-wal"), QStringLiteral("-shm") })
        largest = std::max(largest, QFileInfo(path + suffix).size());
    return largest;
}

class SqliteFailureTest : public StoreTest {
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        if (HasFatalFailure()) return;
        auto store = openStore();
        ASSERT_NE(store, nullptr);
        const auto id = store->registerMeter(1234, {}, QDateTime::currentDateTimeUtc());
        ASSERT_TRUE(id.ok());
        meter_ = *id.value;
        // Each SQLite failure test starts from these hundred hourly records, which
        // expectIntactWithTheFirstHundred then looks for.
        const auto first = RecordRun(ArchiveKind::Hourly, 0, 100);
        ArchiveBatch batch;
        batch.meter = meter_;
        batch.records = first;
        ASSERT_TRUE(store->storeArchiveRecords(batch).ok());
    }
    void expectIntactWithTheFirstHundred()
    {
        // SQLite answers "ok" only when it finds no damage in the file.
        EXPECT_EQ(rawValue(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        auto store = openStore();
        ASSERT_NE(store, nullptr);
        const auto records = store->records(meter_, ArchiveKind::Hourly, {});
        ASSERT_TRUE(records.ok());
        EXPECT_EQ(records.value->size(), 100u);
        ArchiveBatch batch;
        batch.meter = meter_;
        // Ten more records must all be inserted, which shows the store still accepts writes after
        // the failure.
        const auto more = RecordRun(ArchiveKind::Hourly, 100, 10);
        batch.records = more;
        const auto stored = store->storeArchiveRecords(batch);
        ASSERT_TRUE(stored.ok()) << StoreErrorText(stored.error).toStdString();
        EXPECT_EQ(stored.value->inserted, 10);
    }
    MeterId meter_;
};

TEST_P(SqliteFailureTest, AFullDiskFailsTheBatchWholeAndTheStoreGoesOn)
{
    auto store = openStore();
    ASSERT_NE(store, nullptr);
    const auto big = RecordRun(ArchiveKind::Hourly, 100, 3000);
    ArchiveBatch batch;
    batch.meter = meter_;
    batch.records = big;
    StoreResult<ArchiveWriteCounts> refused;
    {
        // The limit leaves only 16 KiB above the largest store file, so the 3000-record batch
        // cannot fit; the limit is lifted when the block ends.
        FileSizeLimit limit(LargestStoreFile(sqlitePath()) + 16 * 1024);
        ASSERT_TRUE(limit.active());
        refused = store->storeArchiveRecords(batch);
    }
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error.problem, StoreProblem::WriteFailed) << StoreErrorText(refused.error).toStdString();
    // The message names the store path and suggests the disk may be full.
    EXPECT_TRUE(
        StoreErrorText(refused.error)
            .startsWith(QStringLiteral("Ошибка записи в хранилище «%1» (нет места на диске?)").arg(sqlitePath())));
    // The store is closed before the check opens a new one.
    store.reset();
    expectIntactWithTheFirstHundred();
}

// The process dies in the middle of writing a batch: the next program finds
// the store whole, with nothing of that batch.
TEST_P(SqliteFailureTest, AProgramKilledWhileWritingLeavesTheStoreConsistent)
{
    const StoreLocation at = location();
    const MeterId meter = meter_;
    // 64 KiB of headroom lets the batch start writing before one of its writes goes past the
    // limit.
    const qint64 limitBytes = LargestStoreFile(sqlitePath()) + 64 * 1024;
    // In the child process, core dumps are turned off and SIGXFSZ is set back to its default, so a
    // write past the limit kills the process instead of just failing. The limit is lowered only
    // after the open, so the open is not cut short. Exit code 2 or 3 means no kill came, which
    // fails the death test.
    EXPECT_EXIT(
        {
            rlimit noCore {};
            setrlimit(RLIMIT_CORE, &noCore);
            std::signal(SIGXFSZ, SIG_DFL); // the write that passes the limit kills the process
            auto store = MeterStore::open(at);
            if (!store.ok()) std::_Exit(2);
            const auto big = RecordRun(ArchiveKind::Hourly, 100, 20000);
            ArchiveBatch batch;
            batch.meter = meter;
            batch.records = big;
            rlimit lowered {};
            getrlimit(RLIMIT_FSIZE, &lowered);
            lowered.rlim_cur = static_cast<rlim_t>(limitBytes);
            setrlimit(RLIMIT_FSIZE, &lowered);
            (void)(*store.value)->storeArchiveRecords(batch);
            std::_Exit(3);
        },
        testing::KilledBySignal(SIGXFSZ), "");
    // The parent then finds the first hundred records and none of the killed batch.
    expectIntactWithTheFirstHundred();
}

INSTANTIATE_TEST_SUITE_P(Backends, SqliteFailureTest, testing::Values(Backend::Sqlite), BackendName);

class PostgresFailureTest : public StoreTest {
protected:
    // Restores the password variables libpq reads.
    class PasswordEnvironment {
    public:
        // Saves PGPASSWORD and PGPASSFILE when constructed; the destructor restores them, and
        // unsets PGPASSFILE if it was not set before.
        PasswordEnvironment()
            : password_(qgetenv("PGPASSWORD"))
            , file_(qgetenv("PGPASSFILE"))
            , hadFile_(qEnvironmentVariableIsSet("PGPASSFILE"))
        {
        }
        ~PasswordEnvironment()
        {
            qputenv("PGPASSWORD", password_);
            if (hadFile_)
                qputenv("PGPASSFILE", file_);
            else
                qunsetenv("PGPASSFILE");
        }

    private:
        QByteArray password_;
        QByteArray file_;
        bool hadFile_;
    };
};

TEST_P(PostgresFailureTest, AServerNobodyListensOnIsNamedAtOnce)
{
    // With no one listening, the open must fail quickly, in under five seconds, and its message
    // must begin with the full address.
    const RefusingPort closed;
    const quint16 port = closed.port();
    const auto parsed = ParseStoreLocation(QStringLiteral("postgresql://mirat@127.0.0.1:%1/meters").arg(port));
    ASSERT_TRUE(std::holds_alternative<StoreLocation>(parsed));
    QElapsedTimer waited;
    waited.start();
    const auto opened = MeterStore::open(std::get<StoreLocation>(parsed));
    EXPECT_LT(waited.elapsed(), 5000);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error.problem, StoreProblem::CannotConnect);
    EXPECT_TRUE(
        StoreErrorText(opened.error)
            .startsWith(
                QStringLiteral("Нет связи с сервером хранилища «postgresql://mirat@127.0.0.1:%1/meters»: ").arg(port)))
        << StoreErrorText(opened.error).toStdString();
}

// The password comes from where libpq looks for it, and nowhere is it shown.
TEST_P(PostgresFailureTest, ThePasswordComesFromTheEnvironmentOrThePasswordFileOnly)
{
    PostgresCluster* cluster = SharedPostgresCluster();
    ASSERT_NE(cluster, nullptr);
    const QString password = cluster->password();
    PasswordEnvironment restore;

    // With no password variable and a password file that does not exist, libpq has no password to
    // send, so the server refuses the login.
    qunsetenv("PGPASSWORD");
    qputenv("PGPASSFILE", QFile::encodeName(dir_.filePath(QStringLiteral("absent"))));
    const auto refused = tryOpen();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error.problem, StoreProblem::CannotConnect);
    // The refusal text must not contain the password.
    EXPECT_FALSE(StoreErrorText(refused.error).contains(password));

    const QString passFile = dir_.filePath(QStringLiteral("pgpass"));
    QFile file(passFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A password file line reads host:port:database:user:password, with * matching any database;
    // it is then made owner-only, because libpq ignores a password file that others can read.
    file.write(QStringLiteral("127.0.0.1:%1:*:%2:%3\n").arg(cluster->port()).arg(cluster->user(), password).toUtf8());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    qputenv("PGPASSFILE", QFile::encodeName(passFile));
    EXPECT_TRUE(tryOpen().ok());

    // Given in the address, it is refused before anything is sent, and not repeated.
    const auto inAddress = ParseStoreLocation(QStringLiteral("postgresql://%1:%2@127.0.0.1:%3/%4")
                                                  .arg(cluster->user(), password)
                                                  .arg(cluster->port())
                                                  .arg(database_));
    ASSERT_TRUE(std::holds_alternative<StoreError>(inAddress));
    const StoreError error = std::get<StoreError>(inAddress);
    EXPECT_EQ(error.problem, StoreProblem::PasswordInAddress);
    EXPECT_FALSE(StoreErrorText(error).contains(password));
    // The error names the store by the test location's display name.
    EXPECT_EQ(error.store, location().displayName());
}

// The server ends the connection under a running program: the batch is not half stored.
TEST_P(PostgresFailureTest, AConnectionEndedByTheServerLosesNothingAndIsNamed)
{
    auto store = openStore();
    ASSERT_NE(store, nullptr);
    const auto meter = store->registerMeter(1, {}, QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(meter.ok());
    // Ends every server process connected to this test's database under the store's application
    // name, cutting the store's open connection from the server side.
    ASSERT_TRUE(SharedPostgresCluster()->runAsSuperuser(QStringLiteral("postgres"),
        { QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                         " WHERE application_name = 'mirat-modbus' AND datname = '%1'")
                .arg(database_) }));
    const auto records = RecordRun(ArchiveKind::Hourly, 0, 50);
    ArchiveBatch batch;
    batch.meter = *meter.value;
    batch.records = records;
    const auto lost = store->storeArchiveRecords(batch);
    ASSERT_FALSE(lost.ok());
    EXPECT_EQ(lost.error.problem, StoreProblem::ConnectionLost) << StoreErrorText(lost.error).toStdString();
    // Counted over a separate connection: none of the 50 records remain.
    EXPECT_EQ(rawCount(QStringLiteral("archive_records")), 0);

    // A new store connects again and stores all 50 records of the same batch, so nothing from the
    // failed attempt gets in the way.
    store = openStore();
    ASSERT_NE(store, nullptr);
    const auto stored = store->storeArchiveRecords(batch);
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored.value->inserted, 50);
}

INSTANTIATE_TEST_SUITE_P(Backends, PostgresFailureTest, testing::Values(Backend::Postgres), BackendName);

} // namespace
