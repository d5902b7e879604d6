// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/ReadOptions.h"
#include "cli/UsageError.h"

#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>

// The "key=value" fields that end a --targets line after its connection:
//   boiler,tcp:10.0.0.5,tz=Europe/Moscow
// Each key at most once on a line. Known keys: tz (the zone the meter's clock
// keeps, as --tz gives it for every meter).

// Whether the field is a "key=value" field rather than a connection field.
bool IsKeyValueField(const QString& field);

// Applies the fields to the meter, refusing an unknown or repeated key and a bad value.
std::optional<UsageError> ApplyKeyValueFields(const QString& option, const QStringList& fields, MeterTarget& meter);

// A zone by its IANA name ("Europe/Moscow", "UTC"), as --tz and tz= take it.
std::optional<UsageError> ParseTimeZone(const QString& option, const QString& text, QTimeZone& zone);
