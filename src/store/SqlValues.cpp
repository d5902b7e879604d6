// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SqlValues.h"

#include "store/StoreTimes.h"

#include <array>
#include <charconv>
#include <cmath>

namespace SqlValues {

QVariant UtcText(const QDateTime& time)
{
    return time.toUTC().toString(Qt::ISODateWithMs);
}

QDateTime FromUtcText(const QVariant& text)
{
    return StoreTimes::InstantFromColumn(text).toUTC();
}

QVariant InstantText(const QDateTime& time)
{
    // An invalid time becomes a QString-typed NULL, so the column stores NULL and not an empty
    // text.
    if (!time.isValid()) return QVariant(QMetaType::fromType<QString>());
    return StoreTimes::OffsetText(time);
}

QVariant StoredFloat(float value)
{
    if (!std::isfinite(value)) return QVariant(QMetaType::fromType<double>());
    std::array<char, 32> text {};
    // to_chars without a precision writes the shortest text that reads back as the same float, and
    // parsing that text as a double gives the double nearest to that decimal.
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
    double widened = value;
    // If parsing failed, from_chars would leave widened unchanged, keeping the float's plain
    // widening.
    std::from_chars(text.data(), written.ptr, widened);
    return widened;
}

QVariant Bytes(std::span<const std::uint8_t> bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

QVariant Text(const QString& text)
{
    // Empty and null strings both become NULL, so reading the column back with toString gives an
    // empty string either way.
    if (text.isEmpty()) return QVariant(QMetaType::fromType<QString>());
    return text;
}

} // namespace SqlValues
