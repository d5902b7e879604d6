// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveKind.h"
#include "store/ArchiveRecordTime.h"
#include "store/StoreValues.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// What the store holds of one archive of a meter: how many records, the first
// and the newest, and how many records are missing between them.
struct ArchiveSpan {
    ArchiveKind kind = ArchiveKind::Hourly;
    long long stored = 0;
    ArchiveRecordTime first;
    ArchiveRecordTime newest;
    QDateTime newestStart; // the instant the newest record's interval began
    long long missing = 0; // hours, days or months between first and newest with no record
};

// A meter as a watcher sees it: when it was last read successfully and how
// whole its archives are. A --targets name that was never read has no id.
struct WatchedMeter {
    std::optional<MeterId> id;
    std::optional<std::uint16_t> serialNumber;
    QString name;
    std::optional<QDateTime> lastSuccess; // UTC; none when never read successfully
    QString link; // how its newest run that said so reached it; empty when none did
    std::vector<ArchiveSpan> archives; // hourly, daily, monthly: those that hold records
    MeterTags tags; // as its --targets line gave them last
};

// Records that should stand between `first` and `newest` (both included), one
// an hour, day or month of the meter's own clock.
long long ExpectedRecords(const ArchiveRecordTime& first, const ArchiveRecordTime& newest);
