// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/MeterStore.h"

#include "store/SqliteInstantFill.h"
#include "store/StoreConnection.h"
#include "store/StoreSchema.h"
#include "store/StoreTimes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSqlQuery>
#include <QThread>

namespace {

// Any number to serialise PostgreSQL programs creating or upgrading the tables at once.
constexpr qint64 kSchemaLockKey = 0x4D49524154LL; // "MIRAT"

// One number from a query that must give one row.
StoreError QueryNumber(StoreConnection& connection, const QString& text, qint64& value)
{
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    if (!query.exec(text)) return connection.errorFrom(query.lastError());
    if (!query.next()) return connection.problem(StoreProblem::Damaged, text);
    value = query.value(0).toLongLong();
    return {};
}

QString QuotedList(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted << u'\'' + name + u'\'';
    return quoted.join(u',');
}

// How many of the store's tables the database holds, and whether the version table is one.
StoreError CountStoreTables(StoreConnection& connection, qint64& tables, qint64& versionTables)
{
    const QString names = QuotedList(StoreSchema::TableNames());
    const QString source = connection.isSqlite()
        ? QStringLiteral("FROM sqlite_master WHERE type = 'table' AND name")
        : QStringLiteral("FROM pg_catalog.pg_tables WHERE schemaname = current_schema() AND tablename");
    if (StoreError error
        = QueryNumber(connection, QStringLiteral("SELECT count(*) %1 IN (%2)").arg(source, names), tables);
        Failed(error))
        return error;
    return QueryNumber(connection, QStringLiteral("SELECT count(*) %1 = 'schema_version'").arg(source), versionTables);
}

// The version the store has reached: 0 for a database with none of its
// tables; NotAStore for one holding some of them and no version.
StoreError ReadVersion(StoreConnection& connection, int& version)
{
    qint64 tables = 0;
    qint64 versionTables = 0;
    if (StoreError error = CountStoreTables(connection, tables, versionTables); Failed(error)) return error;
    if (versionTables == 0) {
        version = 0;
        if (tables > 0) return connection.problem(StoreProblem::NotAStore, QStringLiteral("нет таблицы версии схемы"));
        return {};
    }
    qint64 rows = 0;
    if (StoreError error = QueryNumber(connection, QStringLiteral("SELECT count(*) FROM schema_version"), rows);
        Failed(error))
        return error;
    if (rows != 1)
        return connection.problem(StoreProblem::Damaged, QStringLiteral("в таблице версии схемы не одна строка"));
    qint64 found = 0;
    if (StoreError error = QueryNumber(connection, QStringLiteral("SELECT version FROM schema_version"), found);
        Failed(error))
        return error;
    version = static_cast<int>(found);
    return {};
}

// An SQLite file of another program, read without writing a byte to it.
StoreError RefuseForeignSqlite(StoreConnection& connection, bool& empty)
{
    qint64 applicationId = 0;
    if (StoreError error = QueryNumber(connection, QStringLiteral("PRAGMA application_id"), applicationId);
        Failed(error))
        return error;
    qint64 objects = 0;
    if (StoreError error = QueryNumber(connection, QStringLiteral("SELECT count(*) FROM sqlite_master"), objects);
        Failed(error))
        return error;
    qint64 tables = 0;
    qint64 versionTables = 0;
    if (StoreError error = CountStoreTables(connection, tables, versionTables); Failed(error)) return error;
    empty = objects == 0;
    if (applicationId != 0 && applicationId != StoreSchema::kSqliteApplicationId)
        return connection.problem(StoreProblem::NotAStore, QStringLiteral("файл другой программы"));
    if (!empty && versionTables == 0)
        return connection.problem(StoreProblem::NotAStore, QStringLiteral("база данных другой программы"));
    return {};
}

// Write-ahead logging lets readers go on while a run writes; a commit is
// durable once the log reaches the disk at checkpoints, and the store stays
// consistent after a crash at any moment. The setting stays in the file.
StoreError PrepareSqlite(StoreConnection& connection, bool readOnly)
{
    bool empty = false;
    if (StoreError error = RefuseForeignSqlite(connection, empty); Failed(error)) return error;
    if (!readOnly) {
        QSqlQuery query(connection.database());
        if (!query.exec(QStringLiteral("PRAGMA journal_mode = WAL"))) return connection.errorFrom(query.lastError());
    }
    for (const QString& pragma :
        { QStringLiteral("PRAGMA synchronous = NORMAL"), QStringLiteral("PRAGMA foreign_keys = ON") })
        if (StoreError error = connection.runDirect(pragma); Failed(error)) return error;
    return {};
}

StoreError LockSchema(StoreConnection& connection)
{
    if (connection.isSqlite()) return {}; // BEGIN IMMEDIATE already holds the write lock
    return connection.runDirect(QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kSchemaLockKey));
}

// Runs the steps the store lacks, in one transaction with the version.
StoreError Upgrade(StoreConnection& connection)
{
    return connection.inWriteTransaction([&connection]() -> StoreError {
        if (StoreError error = LockSchema(connection); Failed(error)) return error;
        int version = 0;
        if (StoreError error = ReadVersion(connection, version); Failed(error)) return error;
        if (version > StoreSchema::kCurrentVersion) {
            StoreError error = connection.problem(StoreProblem::NewerSchema);
            error.foundVersion = version;
            return error;
        }
        if (version == 0 && connection.isSqlite()) {
            if (StoreError error = connection.runDirect(
                    QStringLiteral("PRAGMA application_id = %1").arg(StoreSchema::kSqliteApplicationId));
                Failed(error))
                return error;
        }
        // Times kept without a zone before are taken in the zone of the computer making the upgrade.
        const QTimeZone zone = StoreTimes::ComputerZone();
        for (int step = version; step < StoreSchema::kCurrentVersion; ++step) {
            for (const QString& statement :
                StoreSchema::StepFrom(step, connection.backend(), StoreTimes::ZoneName(zone)))
                if (StoreError error = connection.runDirect(statement); Failed(error)) return error;
            if (step == 2 && connection.isSqlite()) {
                if (StoreError error = FillSqliteInstants(connection, zone); Failed(error)) return error;
            }
        }
        return connection.runDirect(
            QStringLiteral("UPDATE schema_version SET version = %1").arg(StoreSchema::kCurrentVersion));
    });
}

// Whether the store takes writes, found by a write that is then undone, so
// that a read-only store is refused before any reading starts.
StoreError ProbeWritable(StoreConnection& connection)
{
    if (StoreError error = connection.begin(); Failed(error)) return error;
    StoreError error = connection.runDirect(QStringLiteral("UPDATE schema_version SET version = version"));
    connection.rollback();
    return error;
}

StoreError PrepareSchema(StoreConnection& connection, bool readOnly)
{
    int version = 0;
    if (StoreError error = ReadVersion(connection, version); Failed(error)) return error;
    if (version > StoreSchema::kCurrentVersion) {
        StoreError error = connection.problem(StoreProblem::NewerSchema);
        error.foundVersion = version;
        return error;
    }
    if (version < StoreSchema::kCurrentVersion) return Upgrade(connection);
    return readOnly ? StoreError {} : ProbeWritable(connection);
}

} // namespace

MeterStore::MeterStore(std::unique_ptr<StoreConnection> connection)
    : location_(connection->location())
    , connection_(std::move(connection))
{
}

MeterStore::~MeterStore() = default;

StoreResult<std::unique_ptr<MeterStore>> MeterStore::open(const StoreLocation& location, const StoreOptions& options)
{
    using Result = StoreResult<std::unique_ptr<MeterStore>>;
    auto connection = std::make_unique<StoreConnection>(location, options);
    if (location.backend == StoreBackend::Sqlite) {
        const QFileInfo file(location.filePath);
        if (file.exists() && !file.isFile())
            return Result::failed(connection->problem(StoreProblem::CannotOpen, QStringLiteral("это не файл")));
        if (!file.exists() && options.readOnly)
            return Result::failed(connection->problem(StoreProblem::CannotOpen, QStringLiteral("файла нет")));
        if (!file.exists() && !file.absoluteDir().exists())
            return Result::failed(connection->problem(StoreProblem::CannotOpen, QStringLiteral("нет такой папки")));
    }
    if (StoreError error = connection->connect(); Failed(error)) return Result::failed(error);
    const auto prepare = [&]() -> StoreError {
        if (connection->isSqlite()) {
            if (StoreError error = PrepareSqlite(*connection, options.readOnly); Failed(error)) return error;
        }
        return PrepareSchema(*connection, options.readOnly);
    };
    // While another program makes a new SQLite file into a store (its journal
    // mode, its first tables), SQLite refuses at once rather than through its
    // busy wait: try again until the wait is used up.
    QDeadlineTimer deadline(options.lockWait);
    StoreError error = prepare();
    while (Failed(error) && error.problem == StoreProblem::Locked && connection->isSqlite() && !deadline.hasExpired()) {
        QThread::msleep(20);
        error = prepare();
    }
    if (Failed(error)) return Result::failed(error);
    return { std::unique_ptr<MeterStore>(new MeterStore(std::move(connection))), {} };
}
