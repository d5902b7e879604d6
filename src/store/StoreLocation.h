// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/StoreError.h"

#include <QString>

#include <utility>
#include <variant>
#include <vector>

enum class StoreBackend { Sqlite, PostgreSql };

// Where the store lies: an SQLite file, or a PostgreSQL database as libpq
// takes its address. There is no password field: libpq takes it from
// PGPASSWORD or ~/.pgpass (PGPASSFILE).
struct StoreLocation {
    StoreBackend backend = StoreBackend::Sqlite;
    QString filePath; // SQLite
    // PostgreSQL; each empty (port 0) leaves libpq its default: PGUSER, PGHOST
    // or the local socket, PGPORT or 5432, PGDATABASE or the user's name.
    QString user;
    QString host; // a name, an address, or a socket folder ("/var/run/postgresql")
    int port = 0;
    QString database;
    // The address's other libpq keywords in their order (sslmode, sslrootcert, ...).
    std::vector<std::pair<QString, QString>> parameters;
    bool keywordForm = false; // given as "host=... dbname=...", shown so

    // How the operator is told of the store: the file path as given,
    // "postgresql://user@host:port/dbname", or "host=... dbname=..." as given
    // in that form; never a password, which no address may hold.
    QString displayName() const;

    bool operator==(const StoreLocation&) const = default;
};

// "FILE" or "sqlite:FILE" for SQLite; for PostgreSQL a URI
// "postgresql://[user@][host][:port][/dbname][?keyword=value&...]" (or
// "postgres://") or a keyword string "host=/var/run/postgresql dbname=meters
// sslmode=verify-full", with libpq's keywords. A text that starts as a keyword
// string is never taken for a file name: an unknown keyword is refused
// (sqlite:FILE names such a file). An address with a password is refused
// (PasswordInAddress), and the error's store name leaves the password out.
std::variant<StoreLocation, StoreError> ParseStoreLocation(const QString& text);

// The parameters as libpq's keyword string, each value quoted where it must be.
QString LibpqKeywords(const std::vector<std::pair<QString, QString>>& parameters);
