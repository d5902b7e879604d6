// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

// Why the store refused or failed. Every failure leaves the store as it was
// before the step that failed: a batch is stored whole or not at all.
enum class StoreProblem {
    None,
    BadAddress, // the store's address is not understood (detail: why)
    PasswordInAddress, // a password given in the address: refused, never used
    DriverMissing, // detail: the Qt SQL driver that is not installed
    CannotOpen, // the file cannot be opened or created (missing folder, no permission)
    NotAStore, // a file or database of something else; nothing was changed
    Damaged, // the file is a damaged database
    NewerSchema, // made by a later version of the program (foundVersion)
    ReadOnly, // the store can be read but not written
    AccessDenied, // the database user may not do what was asked
    WriteFailed, // disk full or a write error
    Locked, // another program held the store for longer than the wait
    CannotConnect, // the database server was not reached or refused the login
    ConnectionLost, // the server went away during the work
    UnknownMeter, // no meter with that serial number or name (detail: what was asked)
    NulInText, // a name or message holds a NUL character, which PostgreSQL cannot keep
    Failed, // any other refusal by the database (detail: its text)
};

struct StoreError {
    StoreProblem problem = StoreProblem::None;
    QString store; // the store's name as operators are told it; never a password
    QString detail; // the database's or the system's own words, or what was asked
    int foundVersion = 0; // NewerSchema: the store's schema version
    int waitSeconds = 0; // Locked: how long it was waited for

    bool operator==(const StoreError&) const = default;
};

// A step's outcome: the value, or why there is none.
template <typename Value> struct StoreResult {
    std::optional<Value> value;
    StoreError error;

    bool ok() const { return value.has_value(); }
    static StoreResult failed(StoreError why) { return { std::nullopt, std::move(why) }; }
};

// The value of a step that gives nothing back.
struct Done {
    bool operator==(const Done&) const = default;
};

// The operator's text, naming the store: "Хранилище «meters.db» занято другой
// программой: ожидание 10 с истекло".
QString StoreErrorText(const StoreError& error);
