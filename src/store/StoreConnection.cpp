// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/StoreConnection.h"

#include "store/MeterStore.h"

#include <QAtomicInt>

namespace {

// QSqlDatabase keeps connections in one registry for the whole process, so each StoreConnection
// takes its own name: mirat-store-0, mirat-store-1 and so on. The counter is atomic so that two
// threads never draw the same number.
QString UniqueConnectionName()
{
    static QAtomicInt counter;
    return QStringLiteral("mirat-store-%1").arg(counter.fetchAndAddRelaxed(1));
}

// The database's first line, without libpq's "ERROR:  " and Qt's "(SQLSTATE)".
QString CleanDetail(const QSqlError& error)
{
    // When the database gives no text, the driver's text is used instead.
    QString text = error.databaseText().trimmed();
    if (text.isEmpty()) text = error.driverText().trimmed();
    text = text.section(u'\n', 0, 0).trimmed();
    for (const QString& prefix : { QStringLiteral("ERROR:"), QStringLiteral("FATAL:") })
        if (text.startsWith(prefix)) text = text.mid(prefix.size()).trimmed();
    // The native code that Qt adds in parentheses is removed from the text.
    if (!error.nativeErrorCode().isEmpty()) text.remove(u'(' + error.nativeErrorCode() + u')');
    return text.trimmed();
}

// Codes that have no case here are reported as Failed.
StoreProblem SqliteProblem(int code)
{
    switch (code & 0xFF) { // an extended code carries the primary one in its low byte
    case 5: // SQLITE_BUSY
    case 6: // SQLITE_LOCKED
        return StoreProblem::Locked;
    case 8: // SQLITE_READONLY
        return StoreProblem::ReadOnly;
    case 3: // SQLITE_PERM
    case 23: // SQLITE_AUTH
        return StoreProblem::AccessDenied;
    case 10: // SQLITE_IOERR
    case 13: // SQLITE_FULL
        return StoreProblem::WriteFailed;
    case 11: // SQLITE_CORRUPT
        return StoreProblem::Damaged;
    case 14: // SQLITE_CANTOPEN
        return StoreProblem::CannotOpen;
    case 26: // SQLITE_NOTADB
        return StoreProblem::NotAStore;
    default:
        return StoreProblem::Failed;
    }
}

// state is the SQLSTATE. An empty state is reported as ConnectionLost when the connection has
// closed, and as Failed when it is still open. Whole classes are matched by prefix, and any state
// not listed is reported as Failed.
StoreProblem PostgresProblem(const QString& state, bool connected)
{
    if (state.isEmpty()) return connected ? StoreProblem::Failed : StoreProblem::ConnectionLost;
    if (state == QStringLiteral("25006")) return StoreProblem::ReadOnly; // read-only transaction
    if (state == QStringLiteral("42501")) return StoreProblem::AccessDenied;
    if (state == QStringLiteral("55P03")) return StoreProblem::Locked; // lock_timeout
    if (state.startsWith(QStringLiteral("53")) || state == QStringLiteral("58030")) return StoreProblem::WriteFailed;
    if (state.startsWith(QStringLiteral("08")) || state.startsWith(QStringLiteral("57P")))
        return StoreProblem::ConnectionLost;
    return StoreProblem::Failed;
}

} // namespace

// Only records the settings; nothing is opened until connect() is called.
StoreConnection::StoreConnection(const StoreLocation& location, const StoreOptions& options)
    : location_(location)
    , lockWait_(options.lockWait)
    , connectTimeout_(options.connectTimeout)
    , name_(UniqueConnectionName())
{
}

// The cached queries are destroyed before removeDatabase, which expects that no query still uses
// the connection.
StoreConnection::~StoreConnection()
{
    statements_.clear();
    if (QSqlDatabase::contains(name_)) {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
}

QSqlDatabase StoreConnection::database() const
{
    // Passing false means fetching the handle never opens the connection.
    return QSqlDatabase::database(name_, false);
}

// SQLite gets lockWait_ in milliseconds as its busy timeout. PostgreSQL gets it as lock_timeout
// once the connection is open, so both wait the same time for a lock. A missing driver is reported
// as DriverMissing.
StoreError StoreConnection::connect()
{
    const QString driver = isSqlite() ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
    if (!QSqlDatabase::isDriverAvailable(driver)) return problem(StoreProblem::DriverMissing, driver);
    QSqlDatabase db = QSqlDatabase::addDatabase(driver, name_);
    if (isSqlite()) {
        db.setDatabaseName(location_.filePath);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(lockWait_.count()));
        if (!db.open()) return errorFrom(db.lastError());
        return {};
    }
    // What the address leaves out is libpq's to choose (PGHOST, PGPORT, the local socket, ...).
    if (!location_.host.isEmpty()) db.setHostName(location_.host);
    if (location_.port > 0) db.setPort(location_.port);
    if (!location_.database.isEmpty()) db.setDatabaseName(location_.database);
    if (!location_.user.isEmpty()) db.setUserName(location_.user);
    // No password is ever set: libpq takes it from PGPASSWORD or the password file.
    // The address's own keywords come after ours, so that they win.
    const std::vector<std::pair<QString, QString>> ours { { QStringLiteral("connect_timeout"),
                                                              QString::number(connectTimeout_.count()) },
        { QStringLiteral("application_name"), QStringLiteral("mirat-modbus") },
        { QStringLiteral("keepalives_idle"), QStringLiteral("30") },
        { QStringLiteral("keepalives_interval"), QStringLiteral("10") },
        { QStringLiteral("keepalives_count"), QStringLiteral("3") } };
    QString options = LibpqKeywords(ours);
    if (!location_.parameters.empty()) options += u' ' + LibpqKeywords(location_.parameters);
    db.setConnectOptions(options);
    if (!db.open()) {
        StoreError error = errorFrom(db.lastError());
        // Whatever kind errorFrom derived, a failure to open a PostgreSQL connection is reported
        // as CannotConnect.
        error.problem = StoreProblem::CannotConnect;
        return error;
    }
    if (StoreError error = runDirect(QStringLiteral("SET lock_timeout = %1").arg(lockWait_.count())); Failed(error))
        return error;
    // Setting client_min_messages to warning stops the server from sending notice-level messages
    // to this connection.
    return runDirect(QStringLiteral("SET client_min_messages = warning"));
}

// Keeps one prepared forward-only query for each exact SQL text. A failed prepare is not cached,
// so the next call tries again. The returned pointer is owned by statements_ and stays valid until
// the destructor clears it. Because the query is shared, a caller must finish it before the same
// text runs again.
StoreError StoreConnection::prepared(const QString& text, QSqlQuery*& query)
{
    auto found = statements_.find(text);
    if (found == statements_.end()) {
        auto statement = std::make_unique<QSqlQuery>(database());
        statement->setForwardOnly(true);
        if (!statement->prepare(text)) return errorFrom(statement->lastError());
        found = statements_.emplace(text, std::move(statement)).first;
    }
    query = found->second.get();
    return {};
}

// A QString value holding a NUL character is rejected before anything is prepared. Values are
// bound by position in the order given. On failure the query is finished here; on success it stays
// active for the caller to read and then finish.
StoreError StoreConnection::run(const QString& text, std::initializer_list<QVariant> values, QSqlQuery*& query)
{
    // Both databases would take it differently: SQLite keeps it, PostgreSQL refuses it.
    for (const QVariant& value : values)
        if (value.typeId() == QMetaType::QString && value.toString().contains(QChar(0)))
            return problem(StoreProblem::NulInText);
    if (StoreError error = prepared(text, query); Failed(error)) return error;
    int position = 0;
    for (const QVariant& value : values)
        query->bindValue(position++, value);
    if (!query->exec()) {
        StoreError error = errorFrom(query->lastError());
        query->finish();
        return error;
    }
    return {};
}

// For statements whose results aren't read: the query is always finished before returning, whether
// the statement succeeded or failed.
StoreError StoreConnection::run(const QString& text, std::initializer_list<QVariant> values)
{
    QSqlQuery* query = nullptr;
    StoreError error = run(text, values, query);
    if (query) query->finish();
    return error;
}

StoreError StoreConnection::runDirect(const QString& text)
{
    // Runs uncached on a fresh query, for statements such as SET, BEGIN and COMMIT.
    QSqlQuery query(database());
    if (!query.exec(text)) return errorFrom(query.lastError());
    return {};
}

StoreError StoreConnection::begin()
{
    // BEGIN IMMEDIATE takes SQLite's write lock at the start, so a busy database shows up here,
    // within the busy timeout, and not partway through the writes.
    return runDirect(isSqlite() ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
}

StoreError StoreConnection::commit()
{
    return runDirect(QStringLiteral("COMMIT"));
}

// Finishes every cached statement before ROLLBACK, so none still holds a result set. The result of
// ROLLBACK is ignored.
void StoreConnection::rollback()
{
    for (auto& [text, statement] : statements_)
        statement->finish();
    QSqlQuery query(database());
    query.exec(QStringLiteral("ROLLBACK"));
}

// Makes up to three attempts. A failed body or commit is rolled back, and it is retried only when
// the last errorFrom call set lastErrorRetryable_, which happens only on PostgreSQL for the two
// codes checked there. body must therefore give the same result when run again.
StoreError StoreConnection::inWriteTransaction(const std::function<StoreError()>& body)
{
    constexpr int kAttempts = 3;
    StoreError error;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (error = begin(); Failed(error)) return error;
        error = body();
        // Cached statements left active by the body are finished before commit.
        for (auto& [text, statement] : statements_)
            statement->finish();
        if (!Failed(error)) error = commit();
        if (!Failed(error)) return {};
        const bool retry = lastErrorRetryable_;
        rollback();
        if (!retry) return error;
    }
    return error;
}

// For Locked errors, waitSeconds is the lock wait rounded up to whole seconds: 1500 ms gives 2,
// and 1000 ms gives 1.
StoreError StoreConnection::problem(StoreProblem kind, const QString& detail) const
{
    StoreError error;
    error.problem = kind;
    error.store = location_.displayName();
    error.detail = detail;
    if (kind == StoreProblem::Locked) error.waitSeconds = static_cast<int>((lockWait_.count() + 999) / 1000);
    return error;
}

StoreError StoreConnection::errorFrom(const QSqlError& error)
{
    const QString code = error.nativeErrorCode();
    // The retry flag is reset on every error, so inWriteTransaction sees only the latest
    // classification. SQLite errors are never retried.
    lastErrorRetryable_ = !isSqlite() && (code == QStringLiteral("40001") || code == QStringLiteral("40P01"));
    // SQLite's code is parsed as a number; PostgreSQL's is the SQLSTATE text, read together with
    // whether the connection is still open.
    const StoreProblem kind = isSqlite() ? SqliteProblem(code.toInt()) : PostgresProblem(code, database().isOpen());
    return problem(kind, CleanDetail(error));
}
