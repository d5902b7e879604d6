// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/StoreTimes.h"

#include <chrono>
#include <mutex>

namespace StoreTimes {

QTimeZone ZoneNamed(const QString& name)
{
    if (name.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(name.toUtf8())) return {};
    return QTimeZone(name.toUtf8());
}

QString ZoneName(const QTimeZone& zone)
{
    return QString::fromUtf8(zone.id());
}

QTimeZone ComputerZone()
{
    // Asking the system reads its zone files every time, and a fleet's round asks for every value it
    // writes: the answer is kept a minute, or until TZ changes, so a new zone still takes effect.
    constexpr std::chrono::seconds kKeptFor { 60 };
    static std::mutex lock;
    static QTimeZone kept;
    static QByteArray keptForTz;
    static std::chrono::steady_clock::time_point askedAt;
    const auto now = std::chrono::steady_clock::now();
    const QByteArray tz = qgetenv("TZ");
    const std::lock_guard<std::mutex> guard(lock);
    if (kept.isValid() && tz == keptForTz && now - askedAt < kKeptFor) return kept;
    // The system's zone by its IANA name, so that the name written into the store means the same elsewhere.
    const QTimeZone named = ZoneNamed(QString::fromUtf8(QTimeZone::systemTimeZoneId()));
    kept = named.isValid() ? named : QTimeZone::utc();
    keptForTz = tz;
    askedAt = now;
    return kept;
}

QString OffsetText(const QDateTime& time)
{
    const int offset = time.offsetFromUtc();
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    return time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))
        + QStringLiteral("%1%2:%3")
              .arg(offset < 0 ? QStringLiteral("-") : QStringLiteral("+"))
              .arg(minutes / 60, 2, 10, QLatin1Char('0'))
              .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QDateTime LocalInstant(const QDate& date, const QTime& time, const QTimeZone& zone)
{
    if (!date.isValid() || !time.isValid()) return {};
    return QDateTime(date, time, zone.isValid() ? zone : ComputerZone());
}

QDateTime DeviceInstant(const DeviceTime& time, const QTimeZone& zone)
{
    if (!QDate::isValid(time.Year, time.Month, time.Day) || !QTime::isValid(time.Hour, time.Minute, time.Second))
        return {};
    return LocalInstant(QDate(time.Year, time.Month, time.Day), QTime(time.Hour, time.Minute, time.Second), zone);
}

QDate RecordDate(const ArchiveRecordTime& time)
{
    return QDate(time.year, time.month, time.kind == ArchiveKind::Monthly ? 1 : time.day);
}

QDateTime RecordStart(const ArchiveRecordTime& time, const QTimeZone& zone)
{
    return LocalInstant(RecordDate(time), QTime(time.kind == ArchiveKind::Hourly ? time.hour : 0, 0), zone);
}

QDateTime InstantFromColumn(const QVariant& value)
{
    if (value.isNull()) return {};
    if (value.typeId() == QMetaType::QDateTime) return value.toDateTime();
    const QString text = value.toString();
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    return time.isValid() ? time : QDateTime::fromString(text, Qt::ISODate);
}

} // namespace StoreTimes
