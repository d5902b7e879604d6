// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/ArchiveChartSeries.h"

#include "archive/ArchiveNumberText.h"

#include <cmath>

namespace {

// The report's column text without the blanks that align it.
QString Unpadded(const std::string& column)
{
    // The report pads its columns with blanks on either side; trimmed removes them from both ends.
    return QString::fromStdString(column).trimmed();
}

} // namespace

ArchiveChartSeries MakeArchiveChartSeries(
    ArchiveKind kind, const ArchiveReportSettings& settings, std::span<const ArchiveRecord> run)
{
    ArchiveChartSeries series;
    series.kind = kind;
    series.serialNumber = settings.serialNumber;
    // With fewer than two records the series still carries its kind and serial number, only
    // without intervals.
    if (run.size() < 2) return series;
    series.intervals.reserve(run.size() - 1);
    // The decimals are worked out once and used for every pair in the run.
    const int forwardDecimals = TotalDecimals(settings.forwardDecimals);
    const int reverseDecimals = TotalDecimals(settings.reverseDecimals);
    // The condition i + 1 < size avoids unsigned wrap-around and pairs each record with the next;
    // 24 hourly records give 23 intervals.
    for (std::size_t i = 0; i + 1 < run.size(); ++i) {
        const ArchiveRecord& earlier = run[i];
        const ArchiveRecord& later = run[i + 1];
        ArchiveChartInterval interval;
        // The time text needs both records of the pair, since an hourly label spans the hour
        // between them.
        interval.time = QString::fromStdString(ArchiveReportTimeText(kind, earlier, later));
        interval.forwardText
            = Unpadded(TotalDifferenceText(TotalDifference(later.ForwardTotal, earlier.ForwardTotal), forwardDecimals));
        interval.reverseText
            = Unpadded(TotalDifferenceText(TotalDifference(later.ReverseTotal, earlier.ReverseTotal), reverseDecimals));
        interval.workHoursText = Unpadded(WorkHoursText(WorkTimeDifference(later.WorkTime, earlier.WorkTime)));
        // The values are read back from the texts, so the bars stand exactly at what the report prints.
        interval.forward = interval.forwardText.toDouble();
        interval.reverse = interval.reverseText.toDouble();
        interval.workHours = interval.workHoursText.toDouble();
        if (series.hasPressure()) {
            // The pressure comes from the later record of each pair; when it is not finite the
            // text is still kept but the value stays empty.
            interval.pressureText = Unpadded(PressureText(later.Pressure));
            if (std::isfinite(later.Pressure)) interval.pressure = interval.pressureText.toDouble();
        }
        series.intervals.push_back(std::move(interval));
    }
    return series;
}
