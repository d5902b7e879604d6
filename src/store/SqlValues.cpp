#include "store/SqlValues.h"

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
    if (text.isNull()) return {};
    return QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
}

QDateTime DeviceDateTime(const DeviceTime& time)
{
    const QDate date(time.Year, time.Month, time.Day);
    const QTime clock(time.Hour, time.Minute, time.Second);
    if (!date.isValid() || !clock.isValid()) return {};
    return QDateTime(date, clock);
}

QVariant DeviceTimeText(const DeviceTime& time)
{
    const QDateTime moment = DeviceDateTime(time);
    if (!moment.isValid()) return QVariant(QMetaType::fromType<QString>());
    return moment.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

QVariant StoredFloat(float value)
{
    if (!std::isfinite(value)) return QVariant(QMetaType::fromType<double>());
    std::array<char, 32> text {};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
    double widened = value;
    std::from_chars(text.data(), written.ptr, widened);
    return widened;
}

QVariant Bytes(std::span<const std::uint8_t> bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

QVariant Text(const QString& text)
{
    if (text.isEmpty()) return QVariant(QMetaType::fromType<QString>());
    return text;
}

} // namespace SqlValues
