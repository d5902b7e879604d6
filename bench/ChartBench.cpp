// SPDX-License-Identifier: GPL-3.0-or-later
// The archive chart benchmark: how long the chart of a 1300-record hourly
// reading takes to open (built, shown and first painted) against the 200 ms
// the operator may wait, and how long one step of panning takes to repaint
// against a 60 Hz frame. With --shots DIR it also leaves pictures of the chart
// and of the live trend for a person to look at.

#include "archive/ArchiveChartSeries.h"
#include "ui/Application.h"
#include "ui/ArchiveChart.h"
#include "ui/TrendWindow.h"

#include <QChartView>
#include <QDir>
#include <QElapsedTimer>
#include <QPixmap>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int kRecords = 1301; // 1300 intervals
// The open time printed is divided by this, so 150 ms shows as 0.75 of the budget.
constexpr double kOpenBudgetMs = 200;
// One 60 Hz frame is about 16.67 ms, so a 4 ms pan step prints as 0.24 of it.
constexpr double kFrameBudgetMs = 1000.0 / 60;

// Hours of a waterworks meter: more water by day than at night, a reverse
// flow now and then, a power cut one day, pressure following the demand.
std::vector<ArchiveRecord> MeterHours(int count)
{
    // Each record is pushed before the next is derived, so the first keeps the starting values:
    // hour 0 of day 1, month 2, year 24, with a forward total of 1234567.
    std::vector<ArchiveRecord> run;
    ArchiveRecord r;
    r.Hour = 0;
    r.Day = 1;
    r.Month = 2;
    r.Year = 24;
    r.ForwardTotal = 1234567;
    for (int i = 0; i < count; ++i) {
        run.push_back(r);
        // This runs from -1 at hour 0, through 0 at hour 6, to 1 at hour 12, so hour 12 adds about
        // 3000 plus up to 299 to the forward total and hour 0 adds about 600.
        const double daytime = std::sin((r.Hour - 6) * 3.14159265 / 12);
        // Records 701 to 705 keep both the forward total and the work time flat.
        const bool powerCut = i > 700 && i < 706;
        r.ForwardTotal += powerCut ? 0 : static_cast<std::int64_t>(1800 + 1200 * daytime + (i * 37) % 300);
        // Every 97th record adds 150 to the reverse total.
        r.ReverseTotal += (i % 97 == 0) ? 150 : 0;
        // Every 50th hour logs 2700 s of work instead of 3600.
        r.WorkTime += powerCut ? 0 : (i % 50 == 0 ? 2700 : 3600);
        // Pressure moves against demand, near 4.8 at hour 0 and 3.6 at hour 12, plus up to 0.18.
        r.Pressure = static_cast<float>(4.2 - 0.6 * daytime + ((i * 13) % 10) * 0.02);
        r.Hour = static_cast<std::uint8_t>((r.Hour + 1) % 24);
        if (r.Hour == 0) {
            r.Day = static_cast<std::uint8_t>(r.Day + 1);
            // Days stop at 28 so every generated date exists in every month; month 12 wraps to 1,
            // but the year never changes.
            if (r.Day > 28) {
                r.Day = 1;
                r.Month = static_cast<std::uint8_t>(r.Month % 12 + 1);
            }
        }
    }
    return run;
}

// Runs the event loop until the view has painted once after `since`.
class PaintWatch : public QObject {
public:
    // The watch installs itself on the target when constructed, so it must be built before the
    // paint it is meant to see.
    explicit PaintWatch(QWidget& target) { target.installEventFilter(this); }
    void waitForPaint()
    {
        // The flag is cleared first, so a paint seen before this call does not end the wait.
        painted_ = false;
        while (!painted_)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The filter only observes: returning false lets the paint reach the widget.
        if (event->type() == QEvent::Paint) painted_ = true;
        return false;
    }

private:
    bool painted_ = false;
};

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The timed span is construction, series, resize, show and the first paint of the viewport; the
// optional picture is grabbed after the time is taken and is not counted.
double OpenOnce(const ArchiveChartSeries& series, QPixmap* shot)
{
    QElapsedTimer timer;
    timer.start();
    ArchiveChart chart;
    chart.setSeries(series);
    chart.resize(1100, 640);
    // The filter goes on the chart view's viewport before show, so the first paint is not missed.
    PaintWatch watch(*chart.view()->viewport());
    chart.show();
    watch.waitForPaint();
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (shot) {
        *shot = chart.grab();
    }
    return ms;
}

struct PanFigures {
    double averageMs = 0;
    double worstMs = 0;
};

PanFigures PanSteps(const ArchiveChartSeries& series, int steps, const QString& zoomedShot)
{
    ArchiveChart chart;
    chart.setSeries(series);
    chart.resize(1100, 640);
    PaintWatch watch(*chart.view()->viewport());
    chart.show();
    watch.waitForPaint();
    // Indexes 400 to 568 span 168 hours.
    chart.setVisibleRange(400, 568); // a week of hours, as an operator looks at them
    watch.waitForPaint();
    if (!zoomedShot.isEmpty()) chart.grab().save(zoomedShot, "PNG");

    PanFigures figures;
    std::vector<double> times;
    // The first half of the steps pans by +3 and the second half by -3, so 100 steps move 150
    // forward and then return to the starting range.
    for (int i = 0; i < steps; ++i) {
        QElapsedTimer timer;
        timer.start();
        chart.pan(i < steps / 2 ? 3 : -3);
        // repaint paints at once, unlike update, so each timed span includes the pan and its full
        // repaint.
        chart.view()->viewport()->repaint();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    double total = 0;
    for (const double t : times)
        total += t;
    figures.averageMs = total / static_cast<double>(times.size());
    // The slowest single step is kept beside the average.
    figures.worstMs = *std::max_element(times.begin(), times.end());
    return figures;
}

void TrendShot(const QString& path)
{
    TrendWindow trend;
    trend.setInstrumentSerial(1234);
    trend.resize(900, 520);
    const QDateTime start(QDate(2024, 3, 5), QTime(14, 30, 0));
    // Twenty samples 5 s apart, from 14:30:00 to 14:31:35, with flow around 12.4 and pressure
    // around 4.1 moving against it.
    for (int i = 0; i < 20; ++i) {
        const double flow = 12.4 + 1.8 * std::sin(i / 3.0) + (i % 4) * 0.15;
        const double pressure = 4.1 - 0.3 * std::sin(i / 3.0) + (i % 3) * 0.02;
        trend.addPoint({ start.addSecs(5 * i), flow, pressure });
    }
    trend.show();
    // The watch waits for a paint of the trend's view after show, and only then is the window
    // grabbed.
    PaintWatch watch(*trend.view()->viewport());
    watch.waitForPaint();
    trend.grab().save(path, "PNG");
}

} // namespace

int main(int argc, char** argv)
{
    QString shots;
    // The i + 1 < argc bound means a --shots with no folder after it is ignored, and a later
    // --shots wins.
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--shots") == 0) shots = QString::fromLocal8Bit(argv[i + 1]);
    // With no platform chosen and no display, Qt runs offscreen so the bench works without a
    // screen.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);

    const std::vector<ArchiveRecord> records = MeterHours(kRecords);
    // Building the series from the records is timed on its own, outside the open times.
    QElapsedTimer seriesTimer;
    seriesTimer.start();
    const ArchiveChartSeries series = MakeArchiveChartSeries(ArchiveKind::Hourly, { 1234, 2, 2 }, records);
    const double seriesMs = static_cast<double>(seriesTimer.nsecsElapsed()) / 1e6;

    QPixmap shot;
    // The first open in the process is reported apart from the seven after it, whose median is the
    // warm figure.
    const double first = OpenOnce(series, shots.isEmpty() ? nullptr : &shot);
    if (!shots.isEmpty()) shot.save(QDir(shots).filePath("chart-1300.png"), "PNG");
    std::vector<double> again;
    for (int i = 0; i < 7; ++i)
        again.push_back(OpenOnce(series, nullptr));
    // The median of seven is the fourth smallest after sorting.
    const double warm = Median(again);
    // There are 100 pan steps over a range one week wide, and the week picture is saved only with
    // --shots.
    const PanFigures pan = PanSteps(series, 100, shots.isEmpty() ? QString() : QDir(shots).filePath("chart-week.png"));
    if (!shots.isEmpty()) TrendShot(QDir(shots).filePath("trend-20.png"));

    std::printf("archive chart, %d hourly intervals (%s platform)\n", kRecords - 1, qPrintable(app.platformName()));
    std::printf("  series from the records     %7.2f ms\n", seriesMs);
    // Each figure is also shown as a fraction of its budget, below 1 when it fits.
    std::printf("  open, first in the process  %7.1f ms   %.2f of the %.0f ms budget\n", first, first / kOpenBudgetMs,
        kOpenBudgetMs);
    std::printf("  open, median of 7 more      %7.1f ms   %.2f of the budget\n", warm, warm / kOpenBudgetMs);
    std::printf("  pan step, a week on show    %7.2f ms   %.2f of a 60 Hz frame (worst %.2f ms)\n", pan.averageMs,
        pan.averageMs / kFrameBudgetMs, pan.worstMs);
    if (!shots.isEmpty()) std::printf("  pictures in %s\n", qPrintable(shots));
    return 0;
}
