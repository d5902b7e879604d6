// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/ComputerClock.h"

#include <QDate>
#include <QTime>

// Converting to zone first makes the fields wall-clock time there. QTime::second drops the
// milliseconds, so 12:00:00.900 gives second 0.
ClockData ClockRecordAt(const QDateTime& moment, const QTimeZone& zone)
{
    const QDateTime local = moment.toTimeZone(zone);
    const QDate date = local.date();
    const QTime time = local.time();
    ClockData clock;
    clock.Second = static_cast<std::int16_t>(time.second());
    clock.Minute = static_cast<std::int16_t>(time.minute());
    clock.Hour = static_cast<std::int16_t>(time.hour());
    clock.Day = static_cast<std::int16_t>(date.day());
    // Qt's Sunday 7 becomes 0, and Monday 1 through Saturday 6 stay as they are.
    clock.DayOfWeek = static_cast<std::int16_t>(date.dayOfWeek() % 7); // Qt counts Monday 1 .. Sunday 7
    clock.Month = static_cast<std::int16_t>(date.month());
    clock.Year = static_cast<std::int16_t>(date.year());
    return clock;
}

ClockData ComputerClockRecord()
{
    return ClockRecordAt(QDateTime::currentDateTime(), QTimeZone::systemTimeZone());
}

std::optional<std::int64_t> ClockOffsetSeconds(
    const DeviceTime& device, const QDateTime& computerNow, const QTimeZone& zone)
{
    // QDate refuses month 13 or 30 February, and QTime refuses hour 24. Either way the device
    // record gives nothing instead of an offset.
    const QDate date(device.Year, device.Month, device.Day);
    const QTime time(device.Hour, device.Minute, device.Second);
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    const QDateTime deviceMoment(date, time, zone);
    // A valid date and time can still fail to make a valid moment in zone, and that also gives
    // nothing.
    if (!deviceMoment.isValid()) return std::nullopt;
    // Whole seconds on both sides, so a computer at 12:00:00.900 against an instrument showing 12:00:00 is in step.
    const std::int64_t computerSeconds = computerNow.toSecsSinceEpoch();
    // For example, instrument 12:00:12 against computer 12:00:00 in the same zone gives +12, shown
    // as "Расхождение: +12 с".
    return deviceMoment.toSecsSinceEpoch() - computerSeconds;
}

std::optional<std::int64_t> ClockOffsetFromComputer(const DeviceTime& device)
{
    return ClockOffsetSeconds(device, QDateTime::currentDateTime(), QTimeZone::systemTimeZone());
}

QString ClockOffsetText(std::optional<std::int64_t> seconds)
{
    if (!seconds) return QStringLiteral("Расхождение: неизвестно (время прибора неверно)");
    // Only a positive value gets a sign added. A negative one carries its own minus from
    // QString::number, and zero stays bare.
    const QString sign = *seconds > 0 ? QStringLiteral("+") : QString();
    return QStringLiteral("Расхождение: ") + sign + QString::number(*seconds) + QStringLiteral(" с");
}

QString ClockReadStatusText(const QString& readStatus, std::optional<std::int64_t> seconds)
{
    return readStatus + QStringLiteral(". ") + ClockOffsetText(seconds);
}

QString ClockWriteQuestion(const ClockData& clock)
{
    // Time, day and month are padded to two digits and the year to four. Hour 7, day 1 and year
    // 2000 show as 07, 01 and 2000.
    const auto two = [](int value) { return QString::number(value).rightJustified(2, QLatin1Char('0')); };
    return QStringLiteral("Записать в прибор время %1:%2:%3 %4.%5.%6?")
        .arg(two(clock.Hour), two(clock.Minute), two(clock.Second), two(clock.Day), two(clock.Month),
            QString::number(clock.Year).rightJustified(4, QLatin1Char('0')));
}
