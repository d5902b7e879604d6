// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/StoreError.h"
#include "store/StoreLocation.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>

struct StoreOptions;

// One connection to the store's database: opening it with the backend's
// settings, statements prepared once and kept, transactions, and the
// database's errors turned into StoreError. Used by MeterStore only.
class StoreConnection {
public:
    StoreConnection(const StoreLocation& location, const StoreOptions& options);
    ~StoreConnection();
    StoreConnection(const StoreConnection&) = delete;
    StoreConnection& operator=(const StoreConnection&) = delete;

    // Connects; for SQLite the file is only looked at by the first statement.
    StoreError connect();

    StoreBackend backend() const { return location_.backend; }
    bool isSqlite() const { return location_.backend == StoreBackend::Sqlite; }
    const StoreLocation& location() const { return location_; }
    QSqlDatabase database() const;

    // The statement of this text, prepared on first use and kept. `query` is
    // set only when the result has no problem.
    StoreError prepared(const QString& text, QSqlQuery*& query);
    // Prepares (once), binds `values` in order and runs the statement.
    StoreError run(const QString& text, std::initializer_list<QVariant> values, QSqlQuery*& query);
    StoreError run(const QString& text, std::initializer_list<QVariant> values = {});
    // A statement run once as it is, for the schema and the settings.
    StoreError runDirect(const QString& text);

    // Runs `body` in one write transaction: committed when it gives no problem,
    // rolled back otherwise, and tried again when PostgreSQL chose it as the
    // loser of a deadlock.
    StoreError inWriteTransaction(const std::function<StoreError()>& body);
    // Starts a write transaction: SQLite takes the write lock at once, so a
    // busy store is waited for here and nowhere later in the transaction.
    StoreError begin();
    StoreError commit();
    void rollback();

    StoreError errorFrom(const QSqlError& error);
    StoreError problem(StoreProblem problem, const QString& detail = {}) const;

private:
    StoreLocation location_;
    std::chrono::milliseconds lockWait_;
    std::chrono::seconds connectTimeout_;
    QString name_;
    std::map<QString, std::unique_ptr<QSqlQuery>> statements_;
    bool lastErrorRetryable_ = false;
};

inline bool Failed(const StoreError& error)
{
    return error.problem != StoreProblem::None;
}
