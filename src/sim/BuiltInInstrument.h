// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sim/InstrumentState.h"

#include <QDateTime>

namespace sim {

inline constexpr std::uint16_t kBuiltInSerialNumber = 1234;
inline constexpr int kBuiltInHourlyRecords = 480;
inline constexpr int kBuiltInDailyRecords = 62;
inline constexpr int kBuiltInMonthlyRecords = 24;

// How many records of each kind the built-in history holds.
struct ArchiveSizes {
    int hourly = kBuiltInHourlyRecords;
    int daily = kBuiltInDailyRecords;
    int monthly = kBuiltInMonthlyRecords;
};

// A flow meter of nominal diameter 50 with serial number 1234, some weeks of hourly records,
// two months of daily records and two years of monthly ones (or as many as `sizes` asks),
// all ending at `deviceNow` (the machine's local time when invalid). The same history comes
// out for the same time and sizes.
InstrumentState BuiltInInstrument(QDateTime deviceNow = {}, const ArchiveSizes& sizes = {});

} // namespace sim
