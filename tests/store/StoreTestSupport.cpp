// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoreTestSupport.h"

#include <QAtomicInt>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimeZone>

#include <unistd.h>

namespace storetest {

namespace {

QString UniqueName(const char* prefix)
{
    static QAtomicInt counter;
    return QStringLiteral("%1_%2_%3").arg(QLatin1String(prefix)).arg(getpid()).arg(counter.fetchAndAddRelaxed(1));
}

} // namespace

sim::ArchiveEntry EntryAt(ArchiveKind kind, int step)
{
    const QDateTime start(QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc());
    QDateTime at = start;
    if (kind == ArchiveKind::Hourly) at = start.addSecs(3600LL * step);
    if (kind == ArchiveKind::Daily) at = start.addDays(step);
    if (kind == ArchiveKind::Monthly) at = start.addMonths(step);
    sim::ArchiveEntry entry;
    entry.hour = static_cast<std::uint8_t>(at.time().hour());
    entry.day = static_cast<std::uint8_t>(at.date().day());
    entry.month = static_cast<std::uint8_t>(at.date().month());
    entry.yearOfCentury = static_cast<std::uint8_t>(at.date().year() - 2000);
    entry.agcVoltageHundredths = static_cast<std::uint16_t>(100 + step % 900);
    entry.failureCount = static_cast<std::uint16_t>(step % 7);
    entry.forwardTotal = 1000000 + 137LL * step + step % 11;
    entry.reverseTotal = 50 + 3LL * step;
    entry.workTimeSeconds = 3600 * step - 36 * (step % 5);
    entry.faultCode = static_cast<std::uint8_t>(step % 3 == 0 ? 0 : 0x10 + step % 16);
    entry.pressure = 2.0f + static_cast<float>(step % 50) * 0.1f;
    return entry;
}

ArchiveRecordBytes BytesOf(const sim::ArchiveEntry& entry)
{
    const sim::RecordBytes encoded = entry.encode();
    ArchiveRecordBytes bytes {};
    std::copy(encoded.begin(), encoded.end(), bytes.begin());
    return bytes;
}

std::vector<ArchiveRecordBytes> RecordRun(ArchiveKind kind, int first, int count)
{
    std::vector<ArchiveRecordBytes> records;
    for (int step = first; step < first + count; ++step)
        records.push_back(BytesOf(EntryAt(kind, step)));
    return records;
}

void StoreTest::SetUp()
{
    ASSERT_TRUE(dir_.isValid());
    if (isSqlite()) {
        location_.backend = StoreBackend::Sqlite;
        location_.filePath = sqlitePath();
        return;
    }
    PostgresCluster* cluster = SharedPostgresCluster();
    ASSERT_NE(cluster, nullptr);
    database_ = UniqueName("store");
    ASSERT_TRUE(cluster->createDatabase(database_)) << cluster->errorText().toStdString();
    const auto parsed = ParseStoreLocation(cluster->url(database_));
    ASSERT_TRUE(std::holds_alternative<StoreLocation>(parsed));
    location_ = std::get<StoreLocation>(parsed);
}

StoreResult<std::unique_ptr<MeterStore>> StoreTest::tryOpen(const StoreOptions& options) const
{
    return MeterStore::open(location_, options);
}

std::unique_ptr<MeterStore> StoreTest::openStore(const StoreOptions& options)
{
    auto opened = tryOpen(options);
    EXPECT_TRUE(opened.ok()) << StoreErrorText(opened.error).toStdString();
    return opened.ok() ? std::move(*opened.value) : nullptr;
}

bool StoreTest::rawExec(const QStringList& statements)
{
    if (!isSqlite()) {
        PostgresCluster* cluster = SharedPostgresCluster();
        // As the store's own user, as another program sharing its database would.
        const bool done = cluster
            && cluster->runAsSuperuser(
                database_, QStringList { QStringLiteral("SET ROLE ") + cluster->user() } + statements);
        if (cluster && !done) ADD_FAILURE() << cluster->errorText().toStdString();
        return done;
    }
    const QString name = UniqueName("raw");
    bool done = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(sqlitePath());
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        done = db.open();
        for (const QString& statement : statements) {
            QSqlQuery query(db);
            if (done && !query.exec(statement)) {
                ADD_FAILURE() << statement.toStdString() << ": " << query.lastError().text().toStdString();
                done = false;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}

QVariant StoreTest::rawValue(const QString& text)
{
    const QString name = UniqueName("rawvalue");
    QVariant value;
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(isSqlite() ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"), name);
        if (isSqlite()) {
            db.setDatabaseName(sqlitePath());
        } else {
            db.setHostName(location_.host);
            db.setPort(location_.port);
            db.setDatabaseName(location_.database);
            db.setUserName(location_.user);
        }
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(text) && query.next())
                value = query.value(0);
            else
                ADD_FAILURE() << text.toStdString() << ": " << query.lastError().text().toStdString();
        } else {
            ADD_FAILURE() << db.lastError().text().toStdString();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return value;
}

void ArchiveStoreTest::SetUp()
{
    StoreTest::SetUp();
    if (HasFatalFailure()) return;
    store_ = openStore();
    ASSERT_NE(store_, nullptr);
    const auto meter = store_->registerMeter(
        1234, QStringLiteral("котельная-1"), QDateTime::currentDateTimeUtc(), QTimeZone(kMeterZone));
    ASSERT_TRUE(meter.ok()) << StoreErrorText(meter.error).toStdString();
    meter_ = *meter.value;
    RunStart start;
    start.operation = RunOperation::Archive;
    start.archive = ArchiveKind::Hourly;
    start.startedAt = QDateTime::currentDateTimeUtc();
    const auto run = store_->beginRun(start);
    ASSERT_TRUE(run.ok()) << StoreErrorText(run.error).toStdString();
    run_ = *run.value;
}

StoreResult<ArchiveWriteCounts> ArchiveStoreTest::store(
    ArchiveKind kind, const std::vector<ArchiveRecordBytes>& records, std::optional<RunId> run)
{
    ArchiveBatch batch;
    batch.meter = meter_;
    batch.kind = kind;
    batch.forwardDecimals = 2;
    batch.reverseDecimals = 1;
    batch.records = records;
    batch.run = run;
    return store_->storeArchiveRecords(batch);
}

RunRecord ArchiveStoreTest::runRecord()
{
    const auto found = store_->run(run_);
    EXPECT_TRUE(found.ok()) << StoreErrorText(found.error).toStdString();
    return found.ok() ? *found.value : RunRecord {};
}

std::vector<StoredArchiveRecord> ArchiveStoreTest::all(ArchiveKind kind)
{
    const auto found = store_->records(meter_, kind, {});
    EXPECT_TRUE(found.ok()) << StoreErrorText(found.error).toStdString();
    return found.ok() ? *found.value : std::vector<StoredArchiveRecord> {};
}

} // namespace storetest
