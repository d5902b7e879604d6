// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The instrument's clock, field by field in the order of its clock registers.
// Signed, because the registers may hold anything and the texts print them as
// the instrument sent them.
struct DeviceTime {
    std::int16_t Second = 0;
    std::int16_t Minute = 0;
    std::int16_t Hour = 0;
    std::int16_t Day = 0;
    std::int16_t DayOfWeek = 0; // 0 = Sunday
    std::int16_t Month = 0;
    std::int16_t Year = 0;

    bool operator==(const DeviceTime&) const = default;
};

// Takes the date and time of `source` into `target`. The current data and the
// configuration block carry no day of the week, so `target` keeps its own.
inline void SetDateAndTime(DeviceTime& target, const DeviceTime& source)
{
    const std::int16_t dayOfWeek = target.DayOfWeek;
    target = source;
    target.DayOfWeek = dayOfWeek;
}
