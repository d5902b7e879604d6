#pragma once

#include "archive/ArchiveKind.h"
#include "archive/ArchiveRecord.h"

#include <QJsonArray>

#include <cstdint>
#include <span>

// The records an archive reading brought, oldest first, for --json: each with
// the instrument's own time at the archive's precision ("2014-03-05T07:00",
// "2014-03-05", "2014-03"; local to the instrument, no zone) and its counters
// as numbers with their units in the keys.
QJsonArray ArchiveRecordsJson(ArchiveKind kind, std::span<const ArchiveRecord> records, std::uint16_t forwardDecimals,
    std::uint16_t reverseDecimals);
