// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ArchiveRecordCount.h"

// Picks the count field of `data` for the archive kind.
std::int32_t ArchiveRecordCount(const CurrentData& data, ArchiveKind kind)
{
    switch (kind) {
    case ArchiveKind::Hourly:
        return data.HourRecordCount;
    case ArchiveKind::Daily:
        return data.DayRecordCount;
    case ArchiveKind::Monthly:
        return data.MonthRecordCount;
    }
    // Reached only for a kind outside the three listed, which reports zero records.
    return 0;
}
