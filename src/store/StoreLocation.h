#pragma once

#include "store/StoreError.h"

#include <QString>

#include <variant>

enum class StoreBackend { Sqlite, PostgreSql };

// Where the store lies: an SQLite file, or a PostgreSQL database. There is no
// password field: libpq takes it from PGPASSWORD or ~/.pgpass (PGPASSFILE).
struct StoreLocation {
    StoreBackend backend = StoreBackend::Sqlite;
    QString filePath; // SQLite
    QString user; // PostgreSQL; empty: libpq's default (PGUSER, then the login name)
    QString host;
    int port = 5432;
    QString database;

    // How the operator is told of the store: the file path as given, or
    // "postgresql://user@host:port/dbname".
    QString displayName() const;

    bool operator==(const StoreLocation&) const = default;
};

// "FILE" or "sqlite:FILE" for SQLite; "postgresql://[user@]host[:port]/dbname"
// (or "postgres://") for PostgreSQL. An address with a password is refused
// (PasswordInAddress) and the error's store name leaves the password out.
std::variant<StoreLocation, StoreError> ParseStoreLocation(const QString& text);
