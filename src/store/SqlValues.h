// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/DeviceTime.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <span>

// How values go into the store's columns, the same on both databases.
namespace SqlValues {

// A computer time as ISO 8601 in UTC with milliseconds: "2024-03-05T14:00:00.123Z";
// PostgreSQL takes the text into its timestamptz columns.
QVariant UtcText(const QDateTime& time);
// A computer time as the column gives it back (timestamptz or text), in UTC.
QDateTime FromUtcText(const QVariant& text);

// An instant with the offset of its own zone: "2024-03-05T14:00:07+03:00"; NULL when invalid.
QVariant InstantText(const QDateTime& time);

// The instrument's float widened through its shortest decimal text, so 3.3f is
// stored as 3.3 rather than 3.2999999523, and reads back as the same float;
// NULL when it is not a finite number (the record's bytes keep it).
QVariant StoredFloat(float value);

QVariant Bytes(std::span<const std::uint8_t> bytes);
QVariant Text(const QString& text); // NULL for an empty text

} // namespace SqlValues
