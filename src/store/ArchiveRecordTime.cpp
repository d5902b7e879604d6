// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ArchiveRecordTime.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

QString TwoDigits(int value)
{
    // This pads to at least two digits and never cuts: 5 becomes "05", but 200 stays "200".
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString ArchiveRecordTime::isoText() const
{
    // Made for every record stored, so written straight into a small buffer.
    std::array<char, 24> text {};
    int length = 0;
    switch (kind) {
    case ArchiveKind::Monthly:
        length = std::snprintf(text.data(), text.size(), "%04d-%02d", year, month);
        break;
    case ArchiveKind::Daily:
        length = std::snprintf(text.data(), text.size(), "%04d-%02d-%02d", year, month, day);
        break;
    case ArchiveKind::Hourly:
        length = std::snprintf(text.data(), text.size(), "%04d-%02d-%02dT%02d:00", year, month, day, hour);
        break;
    }
    // snprintf returns the length it would have written, or a negative value on error. The clamp
    // keeps the length inside what the buffer holds.
    return QString::fromLatin1(text.data(), std::clamp(length, 0, static_cast<int>(text.size()) - 1));
}

std::optional<ArchiveRecordTime> ArchiveTimeOf(ArchiveKind kind, const ArchiveRecord& record)
{
    // The year byte counts years from 2000. Allowing only 0 to 99 keeps the year within 2000 to
    // 2099, which the "20\d\d" pattern can read back.
    if (record.Year > 99 || record.Month < 1 || record.Month > 12) return std::nullopt;
    ArchiveRecordTime time;
    time.kind = kind;
    time.year = 2000 + record.Year;
    time.month = record.Month;
    if (kind == ArchiveKind::Monthly) return time;
    // QDate::isValid checks the day against the month, leap years included. Day 0, or 31 in a
    // 30-day month, gives nothing.
    if (!QDate::isValid(time.year, time.month, record.Day)) return std::nullopt;
    time.day = record.Day;
    if (kind == ArchiveKind::Daily) return time;
    if (record.Hour > 23) return std::nullopt;
    time.hour = record.Hour;
    return time;
}

std::optional<ArchiveRecordTime> ArchiveTimeFromIsoText(ArchiveKind kind, const QString& text)
{
    // The day and hour groups are optional. A group that did not match captures an empty string,
    // which toInt reads as 0.
    static const QRegularExpression pattern(QStringLiteral("^20(\\d\\d)-(\\d\\d)(?:-(\\d\\d)(?:T(\\d\\d):00)?)?$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    ArchiveRecord record;
    record.Year = static_cast<std::uint8_t>(match.captured(1).toInt());
    record.Month = static_cast<std::uint8_t>(match.captured(2).toInt());
    record.Day = static_cast<std::uint8_t>(match.captured(3).toInt());
    record.Hour = static_cast<std::uint8_t>(match.captured(4).toInt());
    const auto time = ArchiveTimeOf(kind, record);
    // The round trip turns away text of another kind's precision. A daily text read as Monthly
    // loses its day in ArchiveTimeOf, so its isoText is shorter than the text. A monthly text read
    // as Hourly has day 0, which isValid refuses.
    if (!time || time->isoText() != text) return std::nullopt;
    return time;
}

QString RawRecordTimeText(const ArchiveRecord& record)
{
    // Nothing is checked here, so fields that ArchiveTimeOf refuses still show, and a value above
    // 99 is printed whole.
    return QStringLiteral("20%1-%2-%3T%4")
        .arg(TwoDigits(record.Year), TwoDigits(record.Month), TwoDigits(record.Day), TwoDigits(record.Hour));
}

QString FirstTimeTextFrom(ArchiveKind kind, const QDate& date)
{
    ArchiveRecordTime time;
    time.kind = kind;
    QDate first = date;
    // A Monthly date past day 1 moves up to the next month, since that month's record would start
    // before the date. A date on day 1 stays.
    if (kind == ArchiveKind::Monthly && date.day() != 1) first = QDate(date.year(), date.month(), 1).addMonths(1);
    time.year = first.year();
    time.month = first.month();
    time.day = first.day();
    return time.isoText();
}

QString FirstTimeTextAt(ArchiveKind kind, const QDate& date, const QTime& time)
{
    ArchiveRecordTime first;
    first.kind = kind;
    QDate day = date;
    int hour = 0;
    const bool midnight = time == QTime(0, 0);
    switch (kind) {
    case ArchiveKind::Hourly:
        // A time past the hour moves up to the next hour: 13:30 gives 14, 13:00 stays 13, and
        // 23:10 gives 24, which wraps to hour 0 of the next day.
        hour = time.hour() + (time == QTime(time.hour(), 0) ? 0 : 1);
        if (hour == 24) {
            hour = 0;
            day = day.addDays(1);
        }
        break;
    case ArchiveKind::Daily:
        if (!midnight) day = day.addDays(1);
        break;
    case ArchiveKind::Monthly:
        // Only midnight on day 1 stays in its month. Any later moment moves to the first day of
        // the next month.
        if (!midnight || day.day() != 1) day = QDate(day.year(), day.month(), 1).addMonths(1);
        break;
    }
    first.year = day.year();
    first.month = day.month();
    first.day = kind == ArchiveKind::Monthly ? 0 : day.day();
    first.hour = hour;
    return first.isoText();
}

QString ArchiveKindName(ArchiveKind kind)
{
    switch (kind) {
    case ArchiveKind::Hourly:
        return QStringLiteral("hourly");
    case ArchiveKind::Daily:
        return QStringLiteral("daily");
    case ArchiveKind::Monthly:
        return QStringLiteral("monthly");
    }
    // This covers a value outside the three enumerators, which no case returns for.
    return QStringLiteral("hourly");
}

std::optional<ArchiveKind> ArchiveKindFromName(const QString& name)
{
    for (ArchiveKind kind : { ArchiveKind::Hourly, ArchiveKind::Daily, ArchiveKind::Monthly })
        if (ArchiveKindName(kind) == name) return kind;
    return std::nullopt;
}
