// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/StoreLocation.h"

#include <QStringList>

// The store's tables, built up by numbered steps. A store records the version
// it has reached; opening it runs the steps it lacks, so a store made by one
// version of the program opens in every later one. A step, once released, is
// never changed: a change to the tables is a new step at the end.
namespace StoreSchema {

inline constexpr int kCurrentVersion = 6;

// Written into an SQLite store's header, so that the file names what it is.
inline constexpr int kSqliteApplicationId = 0x4D495254; // "MIRT"

// The statements of the step from `version` to `version + 1`; version 0 is no store.
// `zoneId` (an IANA name, checked by the caller) is the zone that times kept
// without one before version 3 are taken in.
QStringList StepFrom(int version, StoreBackend backend, const QString& zoneId = QStringLiteral("UTC"));

// The tables of every version; a database holding any of them without a
// schema version is not taken for a new store.
QStringList TableNames();

} // namespace StoreSchema
