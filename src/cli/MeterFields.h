// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/ReadOptions.h"
#include "cli/UsageError.h"

#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

// The "key=value" fields that end a --targets line after its connection:
//   boiler,serial:/dev/ttyUSB0,9600,timeout=3000,parity=none,site=north
// Each key at most once on a line. Known keys set what the command line sets
// for every meter: tz (--tz), timeout (--timeout), delay (--delay), and on a
// serial line only parity (--parity) and baud (--baud); delay also on rtu-tcp:.
// Any other key is a tag: a label of the meter kept in the store, its JSON
// line and its metrics. A tag's key is a Prometheus label name in lower case
// ([a-z_][a-z0-9_]*, up to 32 characters, not starting with "__", not one of
// the metrics' own labels); its value is printable text of 1 to 64 characters.

inline constexpr qsizetype kMaxTagKeyLength = 32;
inline constexpr qsizetype kMaxTagValueLength = 64;

// Whether the field is a "key=value" field rather than a connection field.
bool IsKeyValueField(const QString& field);

// Applies the fields to the meter, whose connection is already parsed,
// refusing a malformed, repeated or misplaced field and a bad value.
std::optional<UsageError> ApplyKeyValueFields(const QString& option, const QStringList& fields, MeterTarget& meter);

// A zone by its IANA name ("Europe/Moscow", "UTC"), as --tz and tz= take it.
std::optional<UsageError> ParseTimeZone(const QString& option, const QString& text, QTimeZone& zone);
