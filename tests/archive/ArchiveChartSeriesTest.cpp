// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/ArchiveChartSeries.h"

#include "archive/ArchiveReportFormat.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Sets only the fields the chart reads; year byte 9 shows as 2009 in the expected dates.
ArchiveRecord Record(std::uint8_t hour, std::uint8_t day, std::uint8_t month, std::uint8_t year, std::int64_t forward,
    std::int64_t reverse, std::int32_t workTime, float pressure)
{
    ArchiveRecord r;
    r.Hour = hour;
    r.Day = day;
    r.Month = month;
    r.Year = year;
    r.ForwardTotal = forward;
    r.ReverseTotal = reverse;
    r.WorkTime = workTime;
    r.Pressure = pressure;
    return r;
}

// Four hours of a meter: the worked example's hour, a short hour, a counter that went back, a sensor without a reading.
std::vector<ArchiveRecord> FourHours()
{
    // Worked numbers: forward totals 456, 789, 1000, 985 give differences 333, 211, -15; work
    // times 0, 3600, 4500, 8099 s give 3600, 900, 3599 s, which is 1.00, 0.25 and 0.99 hours; the
    // last pressure is NaN.
    return {
        Record(13, 5, 3, 9, 456, 0, 0, 1.0f),
        Record(14, 5, 3, 9, 789, 0, 3600, 3.5f),
        Record(15, 5, 3, 9, 1000, 12, 3600 + 900, 3.125f),
        Record(16, 5, 3, 9, 985, 12, 3600 + 900 + 3599, std::numeric_limits<float>::quiet_NaN()),
    };
}

// Each value appears twice: as the report prints it and as the number charted; pressure is empty
// where the reading is NaN.
struct Expected {
    const char* time;
    const char* forwardText;
    double forward;
    const char* reverseText;
    double reverse;
    const char* workText;
    double work;
    const char* pressureText;
    std::optional<double> pressure;
};

TEST(ArchiveChartSeries, HourlyIntervalsCarryTheReportsNumbers)
{
    const std::vector<ArchiveRecord> run = FourHours();
    // Interval i runs from record i to i+1, labelled by their hours, and takes its pressure from
    // the later record; with these settings the forward difference 333 prints as 3.33, the reverse
    // difference 12 as 1.2, and 1234 comes back as the serial number.
    const ArchiveChartSeries series = MakeArchiveChartSeries(ArchiveKind::Hourly, { 1234, 2, 1 }, run);

    const Expected expected[] = {
        { "13-14ч 05.03.2009", "3.33", 3.33, "0.0", 0.0, "1.00", 1.00, "3.50", 3.5 },
        { "14-15ч 05.03.2009", "2.11", 2.11, "1.2", 1.2, "0.25", 0.25, "3.13", 3.13 }, // 3.125 rounds up, as printed
        { "15-16ч 05.03.2009", "-0.15", -0.15, "0.0", 0.0, "0.99", 0.99, "NAN", std::nullopt },
    };
    // Four records give three intervals, one per neighbouring pair.
    ASSERT_EQ(series.intervals.size(), std::size(expected));
    EXPECT_EQ(series.serialNumber, 1234);
    EXPECT_TRUE(series.hasPressure());
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const ArchiveChartInterval& got = series.intervals[i];
        const Expected& want = expected[i];
        SCOPED_TRACE(want.time);
        EXPECT_EQ(got.time, QString::fromUtf8(want.time));
        EXPECT_EQ(got.forwardText, want.forwardText);
        EXPECT_DOUBLE_EQ(got.forward, want.forward);
        EXPECT_EQ(got.reverseText, want.reverseText);
        EXPECT_DOUBLE_EQ(got.reverse, want.reverse);
        EXPECT_EQ(got.workHoursText, want.workText);
        EXPECT_DOUBLE_EQ(got.workHours, want.work);
        EXPECT_EQ(got.pressureText, want.pressureText);
        EXPECT_EQ(got.pressure, want.pressure);
    }
}

// For every kind and both settings, the chart's texts must equal the report line's columns: 0
// time, 1 forward, 2 reverse, 3 hours with a trailing "ч" that the chart leaves off, and 7
// pressure for hourly only.
TEST(ArchiveChartSeries, EveryIntervalMatchesItsReportLine)
{
    const std::vector<ArchiveRecord> run = FourHours();
    for (const ArchiveKind kind : { ArchiveKind::Hourly, ArchiveKind::Daily, ArchiveKind::Monthly }) {
        for (const ArchiveReportSettings settings :
            { ArchiveReportSettings { 1, 0, 5 }, ArchiveReportSettings { 1, 1, 2 } }) {
            const ArchiveChartSeries series = MakeArchiveChartSeries(kind, settings, run);
            ASSERT_EQ(series.intervals.size(), run.size() - 1);
            for (std::size_t i = 0; i + 1 < run.size(); ++i) {
                // The report's line, cut at its tabs: time, forward, reverse, hours with "ч", ...
                const QStringList columns
                    = QString::fromStdString(ArchiveReportLine(kind, settings, run[i], run[i + 1])).split('\t');
                const ArchiveChartInterval& interval = series.intervals[i];
                EXPECT_EQ(interval.time, columns[0]);
                EXPECT_EQ(interval.forwardText, columns[1].trimmed());
                EXPECT_EQ(interval.reverseText, columns[2].trimmed());
                EXPECT_EQ(interval.workHoursText + QStringLiteral("ч"), columns[3].trimmed());
                if (kind == ArchiveKind::Hourly)
                    EXPECT_EQ(interval.pressureText, columns[7].trimmed());
                else
                    EXPECT_TRUE(interval.pressureText.isEmpty());
            }
        }
    }
}

// Daily and monthly series carry no pressure; the daily label is the date alone, the monthly one
// month and year, and settings {7, 0, 0} print the difference 333 with no decimals.
TEST(ArchiveChartSeries, DailyAndMonthlyHaveNoPressureAndTheirOwnDates)
{
    const std::vector<ArchiveRecord> run = FourHours();
    const ArchiveChartSeries daily = MakeArchiveChartSeries(ArchiveKind::Daily, { 7, 0, 0 }, run);
    ASSERT_EQ(daily.intervals.size(), 3u);
    EXPECT_FALSE(daily.hasPressure());
    EXPECT_EQ(daily.intervals[0].time, "05.03.2009");
    EXPECT_EQ(daily.intervals[0].forwardText, "333"); // no decimals: whole units of m3
    EXPECT_DOUBLE_EQ(daily.intervals[0].forward, 333);
    EXPECT_FALSE(daily.intervals[0].pressure.has_value());

    const ArchiveChartSeries monthly = MakeArchiveChartSeries(ArchiveKind::Monthly, { 7, 0, 0 }, run);
    ASSERT_EQ(monthly.intervals.size(), 3u);
    EXPECT_EQ(monthly.intervals[2].time, "03.2009");
}

// An interval needs two records, so a one-record view from std::span(run).first(1) or an empty
// span gives none.
TEST(ArchiveChartSeries, FewerThanTwoRecordsGiveNoIntervals)
{
    const std::vector<ArchiveRecord> run = FourHours();
    EXPECT_TRUE(MakeArchiveChartSeries(ArchiveKind::Hourly, {}, std::span(run).first(1)).intervals.empty());
    EXPECT_TRUE(MakeArchiveChartSeries(ArchiveKind::Hourly, {}, {}).intervals.empty());
}

} // namespace
