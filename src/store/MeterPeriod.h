// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveKind.h"
#include "store/ArchiveExport.h"
#include "store/MeterStore.h"

#include <QDate>

#include <cstdint>
#include <vector>

// One meter's archive over whole days of its own clock: what the store window
// shows and exports. Shown and exported through the same request, so the
// table, the chart and the file hold the same intervals.
struct MeterPeriod {
    std::uint16_t serialNumber = 0;
    ArchiveKind kind = ArchiveKind::Hourly;
    QDate from; // its first day
    QDate to; // its last day, whole

    bool operator==(const MeterPeriod&) const = default;
};

// What `mirat-read export --meter SERIAL --archive KIND --from FROM --to TO --format F` asks.
ExportRequest PeriodExportRequest(const MeterPeriod& period, ExportFormat format);

// The stored records of the period as that export takes them: the records of
// its intervals and the one that closes the last; UnknownMeter when the store
// has no meter of that serial number.
StoreResult<std::vector<StoredArchiveRecord>> PeriodRecords(MeterStore& store, const MeterPeriod& period);
