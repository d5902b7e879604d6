// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveKind.h"
#include "archive/ArchiveRecord.h"

#include <QJsonArray>
#include <QTimeZone>

#include <cstdint>
#include <span>

// The records an archive reading brought, oldest first, for --json-records:
// each {"type": "record", "archive", "time" (the instant its time names, ISO
// 8601 with the offset of `zone`, the zone the meter's clock keeps; invalid:
// the computer's), "device_time_local" (the instrument's own time at the
// archive's precision: "2014-03-05T07:00", "2014-03-05", "2014-03"), and its
// counters as numbers with their units in the keys}.
QJsonArray ArchiveRecordsJson(ArchiveKind kind, std::span<const ArchiveRecord> records, std::uint16_t forwardDecimals,
    std::uint16_t reverseDecimals, const QTimeZone& zone = {});
