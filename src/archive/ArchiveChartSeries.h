// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveKind.h"
#include "archive/ArchiveRecord.h"
#include "archive/ArchiveReportFormat.h"

#include <QString>

#include <optional>
#include <span>
#include <vector>

// What a chart of an archive reading shows: one interval per pair of
// consecutive records, the same pairs and numbers as the report's lines.
struct ArchiveChartInterval {
    QString time; // the report's time column: "13-14ч 05.03.2009", "05.03.2009", "03.2009"
    // The numbers as the report prints them, without its padding: "3.33", "1.00".
    QString forwardText, reverseText, workHoursText;
    QString pressureText; // hourly archives only, else empty
    // The same numbers as values: m3 with the report's decimals, hours cut to hundredths.
    double forward = 0;
    double reverse = 0;
    double workHours = 0;
    std::optional<double> pressure; // hourly archives, when the instrument sent a number
};

struct ArchiveChartSeries {
    ArchiveKind kind = ArchiveKind::Hourly;
    std::uint16_t serialNumber = 0;
    std::vector<ArchiveChartInterval> intervals; // oldest first

    // Only the hourly archive's records carry a pressure worth showing.
    bool hasPressure() const { return kind == ArchiveKind::Hourly; }
};

// The intervals of a run of consecutive records, oldest first; fewer than
// two records give none.
ArchiveChartSeries MakeArchiveChartSeries(
    ArchiveKind kind, const ArchiveReportSettings& settings, std::span<const ArchiveRecord> run);
