// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ArchiveChart.h"
#include "common/MessageRecorder.h"
#include "common/WriteProtection.h"
#include "ui/DesktopServices.h"

#include <QAbstractAxis>
#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// A steady meter: 3.33 m3 forward an hour, a little backwards every third
// hour, a short hour now and then, the pressure wandering about 3.5.
std::vector<ArchiveRecord> SteadyHours(int count)
{
    std::vector<ArchiveRecord> run;
    // The first record is 13 h on 05.03 of year 9, which the tooltips print as 2009; the counters
    // start from whatever ArchiveRecord holds by default.
    ArchiveRecord r;
    r.Hour = 13;
    r.Day = 5;
    r.Month = 3;
    r.Year = 9;
    for (int i = 0; i < count; ++i) {
        // Each record is pushed before the counters move, so record i+1 differs from record i by
        // the steps of pass i; an interval's numbers are these differences.
        run.push_back(r);
        r.Hour = static_cast<std::uint8_t>((r.Hour + 1) % 24);
        // The day moves on only when the hour wraps to 0, and goes from 28 back to 1, so the month
        // and year never change.
        if (r.Hour == 0) r.Day = static_cast<std::uint8_t>(r.Day % 28 + 1);
        r.ForwardTotal += 333;
        // Passes 0, 3, 6 and so on add 12 to the reverse total, so interval 0 shows 1.2 m3
        // backwards and interval 1 none.
        r.ReverseTotal += i % 3 == 0 ? 12 : 0;
        // Passes 0, 5, 10 and so on add 900 s and the others 3600 s, so interval 0 shows 0.25 h
        // and interval 1 shows 1.00 h.
        r.WorkTime += i % 5 == 0 ? 900 : 3600;
        // Set after pass i, so record i+1 carries 3.5 + (i % 7) * 0.125: record 2 has 3.625, which
        // interval 1's tooltip shows as 3.63.
        r.Pressure = 3.5f + static_cast<float>(i % 7) * 0.125f;
    }
    return run;
}

QStringList SeriesNames(const QChart& chart)
{
    QStringList names;
    for (const QAbstractSeries* series : chart.series())
        names << series->name();
    return names;
}

QStringList AxisTitles(const QChart& chart)
{
    QStringList titles;
    for (const QAbstractAxis* axis : chart.axes())
        titles << axis->titleText();
    return titles;
}

class ArchiveChartWindow : public ::testing::Test {
protected:
    // Six records give five intervals, 0 to 4. The window is exposed before returning so that the
    // plot area and the coordinate mappings that pointOf and the mouse events use are laid out.
    void open(ArchiveKind kind, int records = 6)
    {
        run = SteadyHours(records);
        chart.setSeries(MakeArchiveChartSeries(kind, { 1234, 2, 1 }, run));
        chart.resize(960, 600);
        chart.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    }
    // Where interval `i` stands in the view, halfway up the plot area.
    QPoint pointOf(double interval) const
    {
        // The first series' axes turn the interval into chart coordinates; only x is kept, y
        // becomes the plot area's vertical centre, and the point goes through the scene into the
        // view's coordinates.
        const QPointF inChart = chart.chart()->mapToPosition(QPointF(interval, 0), chart.chart()->series().first());
        const QPointF inScene = chart.chart()->mapToScene(QPointF(inChart.x(), chart.chart()->plotArea().center().y()));
        return chart.view()->mapFromScene(inScene);
    }

    std::vector<ArchiveRecord> run;
    // Its texts() are checked below: empty after a successful save, the error text after a failed
    // one.
    MessageRecorder messages;
    ArchiveChart chart;
};

TEST_F(ArchiveChartWindow, HourlyShowsBothVolumesTheWorkTimeAndThePressureOnTheirOwnAxes)
{
    open(ArchiveKind::Hourly);
    EXPECT_EQ(chart.windowTitle(), "График: Часовой архив, зав. номер 1234");
    EXPECT_EQ(SeriesNames(*chart.chart()),
        (QStringList { "Объем+, м3", "Объем-, м3", "Время работы, ч", "Давление, кг/см2" }));
    EXPECT_EQ(AxisTitles(*chart.chart()),
        (QStringList { "Время", "Объем за интервал, м3", "Время работы, ч", "Давление, кг/см2" }));
    // Each line on an axis of its own: the pressure's is not the volumes'.
    auto* pressure = static_cast<QLineSeries*>(chart.chart()->series().at(3));
    auto* volume = static_cast<QAreaSeries*>(chart.chart()->series().at(0));
    // Index 1 is the second axis each series is attached to; the pressure's must be a different
    // object from the volumes'.
    EXPECT_NE(pressure->attachedAxes().at(1), volume->attachedAxes().at(1));
    EXPECT_FALSE(chart.windowFlags().testFlag(Qt::Dialog));
    EXPECT_FALSE(chart.isModal());
}

TEST_F(ArchiveChartWindow, DailyAndMonthlyHaveNoPressure)
{
    for (const ArchiveKind kind : { ArchiveKind::Daily, ArchiveKind::Monthly }) {
        open(kind);
        EXPECT_EQ(SeriesNames(*chart.chart()), (QStringList { "Объем+, м3", "Объем-, м3", "Время работы, ч" }));
        EXPECT_EQ(AxisTitles(*chart.chart()), (QStringList { "Время", "Объем за интервал, м3", "Время работы, ч" }));
    }
    EXPECT_EQ(chart.windowTitle(), "График: Месячный архив, зав. номер 1234");
}

TEST_F(ArchiveChartWindow, BarsStandAtTheReportsNumbers)
{
    open(ArchiveKind::Hourly);
    // The second interval: 3.33 m3 forward on the left of its place, nothing backwards on the right.
    EXPECT_EQ(chart.barArea(1, false), QRectF(0.6, 0, 0.4, 3.33));
    // A forward bar spans 0.4 to the left of its interval and a reverse bar 0.4 to the right:
    // interval 1 gives 0.6 to 1.0 and 1.0 to 1.4. The heights are SteadyHours' differences: 333
    // hundredths is 3.33, and interval 1 has no reverse.
    EXPECT_EQ(chart.barArea(1, true), QRectF(1, 0, 0.4, 0));
    EXPECT_EQ(chart.barArea(0, true), QRectF(0, 0, 0.4, 1.2)); // 12 in tenths of m3
    EXPECT_TRUE(chart.barArea(5, false).isNull());

    // A counter that went back gives a bar below zero.
    std::vector<ArchiveRecord> back = SteadyHours(3);
    back[2].ForwardTotal = back[1].ForwardTotal - 15;
    chart.setSeries(MakeArchiveChartSeries(ArchiveKind::Hourly, { 1234, 2, 1 }, back));
    // Interval 1 is now -0.15 m3: the rectangle starts at -0.15 and keeps a positive height of
    // 0.15.
    EXPECT_EQ(chart.barArea(1, false), QRectF(0.6, -0.15, 0.4, 0.15));
    const auto* volumes = static_cast<QValueAxis*>(chart.chart()->axes(Qt::Vertical).first());
    // The volume axis reaches past both the negative bar and the tallest forward bar.
    EXPECT_LT(volumes->min(), -0.15);
    EXPECT_GT(volumes->max(), 3.33);
}

TEST_F(ArchiveChartWindow, TheBarsArePainted)
{
    open(ArchiveKind::Hourly);
    const QImage picture = chart.view()->grab().toImage();
    // Half way up the first forward bar lies its colour.
    const QPointF middle = chart.chart()->mapToPosition(QPointF(-0.2, 3.33 / 2), chart.chart()->series().first());
    // x -0.2 is the middle of interval 0's forward bar, which runs from -0.4 to 0, and y is half
    // its height; the grabbed image is in device pixels, so the position is scaled by the image's
    // ratio.
    const QPoint pixel = chart.view()->mapFromScene(chart.chart()->mapToScene(middle)) * picture.devicePixelRatio();
    EXPECT_EQ(picture.pixelColor(pixel), QColor(0x2a, 0x6f, 0xbb));
}

TEST_F(ArchiveChartWindow, TheToolTipGivesTheExactNumbersOfTheIntervalUnderThePointer)
{
    open(ArchiveKind::Hourly);
    // The x value 3.3 maps to interval 3; a point outside the plot area gives -1.
    EXPECT_EQ(chart.intervalAt(pointOf(1)), 1);
    EXPECT_EQ(chart.intervalAt(pointOf(3.3)), 3);
    EXPECT_EQ(chart.intervalAt(QPoint(2, 2)), -1); // outside the plot
    // Interval 1 runs from record 1 at 14 h to record 2: 333 hundredths forward, no reverse, 3600
    // s shown as 1.00 h, and record 2's pressure 3.625 shown as 3.63. Interval 0 has 12 tenths
    // backwards and 900 s shown as 0.25 h.
    EXPECT_EQ(chart.intervalToolTip(1),
        "14-15ч 05.03.2009\nОбъем+: 3.33 м3\nОбъем-: 0.0 м3\nВремя работы: 1.00 ч\nДавление: 3.63 кг/см2");
    EXPECT_EQ(chart.intervalToolTip(0),
        "13-14ч 05.03.2009\nОбъем+: 3.33 м3\nОбъем-: 1.2 м3\nВремя работы: 0.25 ч\nДавление: 3.50 кг/см2");
    EXPECT_TRUE(chart.intervalToolTip(5).isEmpty());
}

TEST_F(ArchiveChartWindow, TheWheelZoomsAroundThePointerAndDraggingPans)
{
    // 201 records give 200 intervals, 0 to 199, so the whole reading spans -0.5 to 199.5, 200
    // wide.
    open(ArchiveKind::Hourly, 201);
    EXPECT_EQ(chart.visibleRange(), std::make_pair(-0.5, 199.5));

    const QPoint at = pointOf(150);
    // An angle delta of 3 * 120 is three wheel notches, and each notch narrows the width to 0.8 of
    // what it was: 200 becomes 102.4.
    QWheelEvent wheel(at, chart.view()->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 3 * 120), Qt::NoButton,
        Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(chart.view()->viewport(), &wheel);
    auto [first, last] = chart.visibleRange();
    EXPECT_NEAR(last - first, 200 * std::pow(0.8, 3), 1e-6);
    EXPECT_EQ(chart.intervalAt(at), 150) << "the interval under the pointer stays there";

    // Dragging to the left shows later intervals; never past the last one.
    QTest::mousePress(chart.view()->viewport(), Qt::LeftButton, {}, pointOf(100));
    QTest::mouseMove(chart.view()->viewport(), pointOf(90));
    QTest::mouseRelease(chart.view()->viewport(), Qt::LeftButton, {}, pointOf(90));
    const auto [draggedFirst, draggedLast] = chart.visibleRange();
    // pointOf is taken after the zoom, so pulling from interval 100's place to interval 90's moves
    // the view about 10 intervals later, within half an interval.
    EXPECT_NEAR(draggedFirst - first, 10, 0.5);
    // Panning is clamped: the view's end never goes beyond 199.5 and its start never before -0.5.
    chart.pan(1000);
    EXPECT_DOUBLE_EQ(chart.visibleRange().second, 199.5);
    chart.pan(-5000);
    EXPECT_DOUBLE_EQ(chart.visibleRange().first, -0.5);

    // The closest zoom still shows a few intervals; the farthest the whole reading.
    chart.zoom(1e-6, 50);
    std::tie(first, last) = chart.visibleRange();
    // A vanishingly small factor stops at a width of 4 intervals; a huge one stops at the whole
    // 200-interval reading.
    EXPECT_DOUBLE_EQ(last - first, 4);
    chart.zoom(1e6, 50);
    EXPECT_EQ(chart.visibleRange(), std::make_pair(-0.5, 199.5));
}

TEST_F(ArchiveChartWindow, TheTimeAxisIsLabelledAsTheReportPrintsTimesAndFollowsThePan)
{
    open(ArchiveKind::Hourly, 201);
    auto* axis = static_cast<QCategoryAxis*>(chart.chart()->axes(Qt::Horizontal).first());
    QStringList labels = axis->categoriesLabels();
    ASSERT_GE(labels.size(), 2);
    EXPECT_LE(labels.size(), 12) << "labels that fit side by side";
    // The first label is interval 0's time, in the same form as the first line of its tooltip.
    EXPECT_EQ(labels.first(), "13-14ч 05.03.2009");
    for (const QString& label : labels)
        EXPECT_TRUE(label.contains(QStringLiteral("ч ")) && label.endsWith(".2009")) << label.toStdString();

    // After the range changes, the labels start at the first visible interval, 100.
    chart.setVisibleRange(100, 110);
    labels = axis->categoriesLabels();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.first(), chart.series().intervals[100].time);
}

TEST_F(ArchiveChartWindow, SavesAPngPictureOfTheChart)
{
    open(ArchiveKind::Hourly);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("chart.png");
    ASSERT_TRUE(chart.saveImage(path));
    QImage picture;
    ASSERT_TRUE(picture.load(path, "PNG"));
    // The PNG holds the view in device pixels: its size times its device pixel ratio.
    EXPECT_EQ(picture.size(), chart.view()->size() * chart.view()->devicePixelRatio());
    EXPECT_EQ(chart.statusText(), "Изображение сохранено в файл: " + path);
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList { "chart.png" });
}

TEST_F(ArchiveChartWindow, TheSaveButtonProposesTheReportsNameInTheReportsFolder)
{
    open(ArchiveKind::Daily);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    chart.setSaveDirectory(dir.path());
    QString proposed;
    // The hook stands in for the file dialog: it records the proposed path and answers with a name
    // that has no extension.
    const ChooseSaveFileHook previous = SetChooseSaveFileHook([&](const QString&, const QString& suggested) {
        proposed = suggested;
        return dir.filePath("picture"); // no extension typed
    });
    chart.findChild<QPushButton*>("SaveImage_Button")->click();
    // The previous hook is put back so later tests see the chooser as before.
    SetChooseSaveFileHook(previous);
    // The proposal is the report's name for a daily reading of number 1234, in the folder set
    // above, with .png.
    EXPECT_EQ(proposed, dir.filePath("ZIMRAarchD1234.png"));
    // The chart adds .png to the name it was given.
    EXPECT_TRUE(QFile::exists(dir.filePath("picture.png")));
}

TEST_F(ArchiveChartWindow, AReadOnlyFolderIsReportedAndLeavesNoFile)
{
    open(ArchiveKind::Hourly);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // UnwritableDirectory keeps the folder read-only while it lives; where that cannot be done,
    // the test is skipped.
    const UnwritableDirectory locked(dir.path());
    if (!locked.active()) GTEST_SKIP() << "cannot make a directory read-only here";
    const QString path = dir.filePath("chart.png");
    EXPECT_FALSE(chart.saveImage(path));
    // One message naming the path, no file, and no status text.
    EXPECT_EQ(messages.texts(), QStringList { "Ошибка открытия файла: " + path });
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(chart.statusText().isEmpty());
}

TEST_F(ArchiveChartWindow, ANewReadingReplacesTheChart)
{
    open(ArchiveKind::Hourly, 50);
    // The chart is zoomed in before the new reading, to show that setSeries resets the view.
    chart.zoom(0.1, 20);
    chart.setSeries(MakeArchiveChartSeries(ArchiveKind::Daily, { 77, 0, 0 }, SteadyHours(10)));
    // Ten records give nine intervals and the full range -0.5 to 8.5; a daily reading has three
    // series, without pressure.
    EXPECT_EQ(chart.series().intervals.size(), 9u);
    EXPECT_EQ(chart.visibleRange(), std::make_pair(-0.5, 8.5));
    EXPECT_EQ(chart.chart()->series().size(), 3);
    EXPECT_EQ(chart.windowTitle(), "График: Суточный архив, зав. номер 77");
}

} // namespace
