// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/ModbusFunctions.h"

#include <cstdint>

// The instrument's three archives; they differ only in the function that reads
// a record and in the shape of their report.
enum class ArchiveKind { Hourly, Daily, Monthly };

inline std::uint8_t ArchiveFunctionCode(ArchiveKind kind)
{
    switch (kind) {
    case ArchiveKind::Hourly:
        return Modbus::ReadHourlyRecord;
    case ArchiveKind::Daily:
        return Modbus::ReadDailyRecord;
    case ArchiveKind::Monthly:
        return Modbus::ReadMonthlyRecord;
    }
    return Modbus::ReadHourlyRecord;
}
