// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/ClockCodec.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <cstdint>
#include <optional>

// The computer's clock as the instrument keeps time: local wall-clock time,
// with the day of the week counted from Sunday = 0. The instrument has no
// time zone of its own; it is set to the local time of the place it meters,
// which is where the workstation (or the engineer's laptop) runs, so the
// instrument's local time is the computer's own time zone.

// The clock record for `moment` as it reads in `zone`; the seconds are cut, not rounded.
ClockData ClockRecordAt(const QDateTime& moment, const QTimeZone& zone);
// The clock record for the computer's time now, in its own time zone.
ClockData ComputerClockRecord();

// The instrument's time minus the computer's, in seconds: positive when the
// instrument is ahead. The device time is read in `zone`; nothing when it
// names no real date and time (month 13, 30 February, hour 24). The day of
// the week plays no part.
std::optional<std::int64_t> ClockOffsetSeconds(
    const DeviceTime& device, const QDateTime& computerNow, const QTimeZone& zone);
// The same against the computer's clock now, in its own time zone.
std::optional<std::int64_t> ClockOffsetFromComputer(const DeviceTime& device);

// "Расхождение: +12 с", "Расхождение: -3 с"; an exact match has no sign:
// "Расхождение: 0 с". A device time that is no real date gives
// "Расхождение: неизвестно (время прибора неверно)".
QString ClockOffsetText(std::optional<std::int64_t> seconds);

// Status panel 1 after a clock read: the read's own status and the offset,
// "Данные считаны. Расхождение: +12 с".
QString ClockReadStatusText(const QString& readStatus, std::optional<std::int64_t> seconds);

// The question before a clock write whose fields were neither read nor
// filled since connecting: "Записать в прибор время 00:00:00 01.01.2000?"
QString ClockWriteQuestion(const ClockData& clock);
