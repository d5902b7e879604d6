// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TrendWindow.h"

#include <QAbstractAxis>
#include <QChart>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLineSeries>
#include <QLocale>
#include <QTest>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Tests the trend window, which plots polled flow and pressure against computer time on one chart,
// with a separate value axis for each and a rolling hour of history. Each test builds a window,
// feeds it polls through addPoint, and checks the stored points, the two line series, the axis
// ranges, the latest-value label and the title. kStart, 14:30:00, is the base time that every poll
// is offset from.
const QDateTime kStart(QDate(2024, 3, 5), QTime(14, 30, 0));

// Gathers the axis titles in the order the chart returns them, so the test below also fixes that
// order: time, flow, then pressure.
QStringList TrendAxisTitles(const QChart& chart)
{
    QStringList titles;
    for (const QAbstractAxis* axis : chart.axes())
        titles << axis->titleText();
    return titles;
}

TEST(TrendWindow, ChartsFlowAndPressureOnTheirOwnAxes)
{
    TrendWindow trend;
    trend.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&trend));
    EXPECT_EQ(TrendAxisTitles(*trend.chart()), (QStringList { "Время компьютера", "Расход, м3/час", "Давление, кг/см2" }));
    EXPECT_EQ(trend.flowSeries()->name(), "Расход, м3/час");
    EXPECT_EQ(trend.pressureSeries()->name(), "Давление, кг/см2");
    // at(1) is taken as each series' value axis; distinct objects mean flow and pressure are
    // scaled independently.
    EXPECT_NE(trend.flowSeries()->attachedAxes().at(1), trend.pressureSeries()->attachedAxes().at(1));
    EXPECT_EQ(trend.windowTitle(), "Опрос: расход и давление за последний час");
    trend.setInstrumentSerial(1234);
    EXPECT_EQ(trend.windowTitle(), "Опрос: расход и давление за последний час, зав. номер 1234");
}

TEST(TrendWindow, EachPollAddsItsPointAndTheLatestValues)
{
    QLocale::setDefault(QLocale::c()); // the latest values in the window's number format
    TrendWindow trend;
    for (int i = 0; i < 20; ++i)
        trend.addPoint({ kStart.addSecs(5 * i), 10.0 + i, 4.0 - 0.01 * i });
    ASSERT_EQ(trend.flowSeries()->count(), 20);
    ASSERT_EQ(trend.pressureSeries()->count(), 20);
    // The last of the 20 polls has i = 19, so its time is kStart + 95 s and its flow is 10 + 19 =
    // 29. Its x is that time in milliseconds since the epoch, as a double.
    EXPECT_EQ(trend.flowSeries()->at(19), QPointF(static_cast<double>(kStart.addSecs(95).toMSecsSinceEpoch()), 29.0));
    EXPECT_DOUBLE_EQ(trend.pressureSeries()->at(0).y(), 4.0);

    // The axes hold every point, the time axis from a round time before the first to one after the last.
    const auto* time = static_cast<QDateTimeAxis*>(trend.chart()->axes(Qt::Horizontal).first());
    EXPECT_LE(time->min(), kStart);
    EXPECT_GE(time->max(), kStart.addSecs(95));
    // The round bounds around 95 s of data must still stay within a two-minute span.
    EXPECT_LE(time->min().secsTo(time->max()), 120);
    const auto* flow = static_cast<QValueAxis*>(trend.flowSeries()->attachedAxes().at(1));
    EXPECT_LE(flow->min(), 10.0);
    EXPECT_GE(flow->max(), 29.0);
    EXPECT_EQ(trend.findChild<QLabel*>("TrendLatest_Label")->text(),
        "Последний опрос 14:31:35: расход 29 м3/час, давление 3.81 кг/см2");
}

TEST(TrendWindow, KeepsOnlyTheLastHour)
{
    TrendWindow trend;
    // A poll every minute for two hours.
    for (int minute = 0; minute <= 120; ++minute)
        trend.addPoint({ kStart.addSecs(60 * minute), static_cast<double>(minute), 3.0 });
    // The 121 polls fall at minutes 0..120, and keeping one hour back from minute 120 keeps
    // minutes 60..120, which is 61 points.
    ASSERT_EQ(trend.points().size(), 61u); // 13:30 back to 12:30, both ends kept
    EXPECT_EQ(trend.points().front().time, kStart.addSecs(60 * 60));
    EXPECT_EQ(trend.flowSeries()->count(), 61);
    EXPECT_DOUBLE_EQ(trend.flowSeries()->at(0).y(), 60.0);
    const auto* time = static_cast<QDateTimeAxis*>(trend.chart()->axes(Qt::Horizontal).first());
    // The time axis may reach at most 900 s past the kept data on either side.
    EXPECT_GE(time->min(), kStart.addSecs(60 * 60 - 900));
    EXPECT_LE(time->min().secsTo(time->max()), 3600 + 2 * 900);
}

TEST(TrendWindow, AValueThatIsNoNumberIsLeftOutOfItsLineOnly)
{
    TrendWindow trend;
    trend.addPoint({ kStart, 1.0, 2.0 });
    trend.addPoint({ kStart.addSecs(5), std::numeric_limits<double>::quiet_NaN(), 2.5 });
    trend.addPoint({ kStart.addSecs(10), 3.0, std::numeric_limits<double>::infinity() });
    // Every poll is stored, but a non-finite value is dropped from its own series only, so each
    // line keeps 2 of the 3 points.
    EXPECT_EQ(trend.points().size(), 3u);
    EXPECT_EQ(trend.flowSeries()->count(), 2);
    EXPECT_EQ(trend.pressureSeries()->count(), 2);
    EXPECT_TRUE(trend.findChild<QLabel*>("TrendLatest_Label")->text().contains("давление нет данных"));
    const auto* pressure = static_cast<QValueAxis*>(trend.pressureSeries()->attachedAxes().at(1));
    EXPECT_TRUE(std::isfinite(pressure->max()));
}

TEST(TrendWindow, AClockSetBackStartsTheTrendAnew)
{
    TrendWindow trend;
    trend.addPoint({ kStart, 1.0, 2.0 });
    trend.addPoint({ kStart.addSecs(5), 1.5, 2.0 });
    // A time earlier than the previous poll discards all earlier points, leaving only this one,
    // with flow 7.
    trend.addPoint({ kStart.addSecs(-3600), 7.0, 2.0 });
    ASSERT_EQ(trend.points().size(), 1u);
    EXPECT_DOUBLE_EQ(trend.points().front().flow, 7.0);
    // clear() empties both the stored points and the series.
    trend.clear();
    EXPECT_TRUE(trend.points().empty());
    EXPECT_EQ(trend.flowSeries()->count(), 0);
}

} // namespace
