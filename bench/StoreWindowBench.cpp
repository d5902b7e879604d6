// SPDX-License-Identifier: GPL-3.0-or-later
// The store window on a big store: 500 meters with 10,000 hourly records each
// in SQLite. Prints how long the window takes to paint first (the store is
// opened and its meters listed off this thread, after it), how long until the
// meters are listed and until their archives are counted (their gaps), and
// how long a year of one meter's hourly records takes
// from asking to the chart painted, beside the operator's budgets. The store
// is made once and kept in the build folder (its making takes a while).
//
//   mirat-storewindow-bench [--store FILE] [--remake] [--shots DIR]

#include "SampleStore.h"

#include "archive/ArchiveChartSeries.h"
#include "store/ArchiveExport.h"
#include "store/MeterPeriod.h"
#include "store/MeterStore.h"
#include "ui/Application.h"
#include "ui/ArchiveChart.h"
#include "ui/StoreWindow.h"

#include <QChartView>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTabWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kMeters = 500;
constexpr int kHours = 10000;
// The two budgets only scale the printed medians into fractions. Going over a budget does not
// change the exit code.
constexpr double kFirstPaintBudgetMs = 300;
constexpr double kChartBudgetMs = 200;

// nsecsElapsed is in nanoseconds, so 1,500,000 ns prints as 1.5 ms. Calling start() again on the
// same timer begins a new measure.
double Ms(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The vector is taken by value so sorting leaves the caller's order alone. With the five samples
// used here, index 5/2 = 2 is the true middle.
double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs the event loop until `done` holds or `ms` pass.
bool RunUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    // Each pass handles events for at most 5 ms, so `done` is checked often. The final check also
    // catches a condition that became true in the last pass.
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Notes when a widget paints.
class PaintWatch : public QObject {
public:
    // The filter returns false, so every paint still reaches the widget. The watch only records
    // that a paint happened.
    explicit PaintWatch(QWidget& target) { target.installEventFilter(this); }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
};

// A figure left at -1 was never reached within its wait. main treats a negative first figure as
// failure.
struct Opening {
    double firstPaintMs = -1;
    double listedMs = -1;
    double countedMs = -1; // the archives' spans and gaps in the list too
};

// The timer starts before the window is built, so construction counts toward first paint. The
// meters are listed on the first metersShown signal with rows. They count as counted on a
// metersShown (the same one or a later one) that finds the window no longer busy.
Opening OpenWindow(const QString& store)
{
    Opening figures;
    QElapsedTimer timer;
    timer.start();
    StoreWindow window;
    bool listed = false;
    bool counted = false;
    QElapsedTimer* clock = &timer;
    QObject::connect(&window, &StoreWindow::metersShown, [&] {
        if (!listed && window.meters().rowCount() > 0) {
            listed = true;
            figures.listedMs = Ms(*clock);
        }
        // Requiring `listed` first keeps an early signal, arriving before any meter is there, from
        // ending the wait.
        if (listed && !window.busy()) counted = true;
    });
    PaintWatch watch(window);
    window.resize(1220, 900);
    window.setStoreLocation(store);
    window.show();
    // First paint waits at most 20 s and counting at most 120 s. listedMs has no wait of its own:
    // it is stamped inside the signal while counting is awaited.
    if (RunUntil([&] { return watch.painted; }, 20000)) figures.firstPaintMs = Ms(timer);
    if (RunUntil([&] { return counted; }, 120000)) figures.countedMs = Ms(timer);
    return figures;
}

struct Charting {
    double toChartMs = -1; // asking for the year until the chart has painted
    int intervals = 0;
};

// Each recordsShown replaces the watch with one on the new chart viewport. Only a paint after the
// records arrived ends the wait. The period from newest-364 to newest spans 365 days, which is
// 8760 hours when full.
Charting ChartYear(StoreWindow& window, std::uint16_t serial, const QDate& newest)
{
    Charting figures;
    // The chart of the period is made anew when its records come: its first paint counts.
    std::unique_ptr<PaintWatch> watch;
    bool shown = false;
    const auto connection = QObject::connect(&window, &StoreWindow::recordsShown, [&] {
        shown = true;
        watch = std::make_unique<PaintWatch>(*window.chart().view()->viewport());
    });
    QElapsedTimer timer;
    timer.start();
    window.selectMeter(serial);
    window.setPeriod(ArchiveKind::Hourly, newest.addDays(-364), newest);
    if (RunUntil([&] { return shown && watch && watch->painted; }, 60000)) figures.toChartMs = Ms(timer);
    // The row count is read even when the wait timed out.
    figures.intervals = window.records().rowCount();
    // The lambda refers to this call's locals by reference, so it must not fire after they are
    // gone.
    QObject::disconnect(connection);
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    QString store;
    QString shots;
    bool remake = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--store") == 0 && i + 1 < argc)
            store = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--shots") == 0 && i + 1 < argc)
            shots = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--remake") == 0)
            remake = true;
    }
    // With no display and no platform chosen, Qt draws offscreen so the benchmark runs headless.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    if (store.isEmpty())
        store = QDir(QCoreApplication::applicationDirPath())
                    .filePath(QStringLiteral("storewindow-%1x%2.db").arg(kMeters).arg(kHours));

    // Making the store is timed apart from the figures. A failure to make it ends the run with
    // exit code 1.
    if (remake || !QFileInfo::exists(store)) {
        std::printf("making the store %s (%d meters x %d hourly records)...\n", qPrintable(store), kMeters, kHours);
        std::fflush(stdout);
        QElapsedTimer making;
        making.start();
        const QString failure = WriteSampleStore(store, { kMeters, kHours, QDateTime::currentDateTime() });
        if (!failure.isEmpty()) {
            std::fprintf(stderr, "the store was not made: %s\n", qPrintable(failure));
            return 1;
        }
        std::printf("  made in %.1f s\n", Ms(making) / 1000);
    }

    // The first opening in the process is reported on its own, beside the median of five further
    // openings.
    const Opening first = OpenWindow(store);
    std::vector<double> paints, lists, counts;
    for (int i = 0; i < 5; ++i) {
        const Opening again = OpenWindow(store);
        paints.push_back(again.firstPaintMs);
        lists.push_back(again.listedMs);
        counts.push_back(again.countedMs);
    }
    // Only the first opening's figures decide failure, and only after the repeats have run.
    if (first.firstPaintMs < 0 || first.listedMs < 0 || first.countedMs < 0) {
        std::fprintf(stderr, "the window did not paint or list the meters\n");
        return 1;
    }

    StoreWindow window;
    window.resize(1220, 900);
    window.setStoreLocation(store);
    window.show();
    // One window is opened for all five charts. It waits until the meters are listed and their
    // archives counted.
    RunUntil([&] { return window.meters().rowCount() > 0 && !window.busy(); }, 120000);
    // Selecting the second records tab puts the chart view on screen, so its viewport can paint.
    window.findChild<QTabWidget*>(QStringLiteral("Records_Tabs"))->setCurrentIndex(1);
    // The year ends at the newest record of the first meter's first archive. With no archives, a
    // default time is used and the day is raised to at least 1.
    const QDate newest = [&] {
        const WatchedMeter& meter = window.meters().meter(0);
        const ArchiveRecordTime time = meter.archives.empty() ? ArchiveRecordTime {} : meter.archives.front().newest;
        return QDate(time.year, time.month, std::max(time.day, 1));
    }();
    std::vector<double> charts;
    int intervals = 0;
    for (int i = 0; i < 5; ++i) {
        // Each round charts a different meter: serials 1000, 1010, 1020, 1030 and 1040.
        const Charting year = ChartYear(window, static_cast<std::uint16_t>(1000 + 10 * i), newest);
        charts.push_back(year.toChartMs);
        intervals = year.intervals;
    }
    // Where the time goes: the store's read of the year alone, and the chart alone from the records in hand.
    std::vector<double> reads, chartsAlone;
    {
        StoreLocation location;
        location.filePath = store;
        StoreOptions options;
        options.readOnly = true;
        auto opened = MeterStore::open(location, options);
        if (!opened.ok()) return 1;
        // The store is opened read-only, apart from the window. These rounds use serials 1001 to
        // 1041.
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer timer;
            timer.start();
            // Only the read itself is timed; its result is checked after the timer is stamped.
            const auto records = PeriodRecords(**opened.value,
                { static_cast<std::uint16_t>(1001 + 10 * i), ArchiveKind::Hourly, newest.addDays(-364), newest });
            reads.push_back(Ms(timer));
            if (!records.ok()) return 1;
            // The chart time covers copying the records out, building the series, and showing the
            // chart until its first paint.
            timer.start();
            std::vector<ArchiveRecord> run;
            for (const StoredArchiveRecord& record : *records.value)
                run.push_back(record.record);
            ArchiveChart chart;
            chart.setSeries(MakeArchiveChartSeries(ArchiveKind::Hourly,
                ExportReportSettings(static_cast<std::uint16_t>(1001 + 10 * i), *records.value), run));
            chart.resize(1200, 500);
            PaintWatch watch(*chart.view()->viewport());
            chart.show();
            RunUntil([&] { return watch.painted; }, 20000);
            chartsAlone.push_back(Ms(timer));
        }
    }
    if (!shots.isEmpty()) {
        // The event loop runs for a fixed 200 ms so pending paints finish before the grab.
        RunUntil([] { return false; }, 200);
        window.grab().save(QDir(shots).filePath(QStringLiteral("store-window-year.png")), "PNG");
    }

    std::printf("store window, %d meters x %d hourly records in SQLite (%s platform)\n", kMeters, kHours,
        qPrintable(app.platformName()));
    std::printf("  first paint, first in the process  %7.1f ms   %.2f of the %.0f ms budget\n", first.firstPaintMs,
        first.firstPaintMs / kFirstPaintBudgetMs, kFirstPaintBudgetMs);
    std::printf("  first paint, median of 5 more      %7.1f ms   %.2f of the budget\n", Median(paints),
        Median(paints) / kFirstPaintBudgetMs);
    std::printf("  meters listed, first / median      %7.1f / %.1f ms (off this thread; no budget)\n", first.listedMs,
        Median(lists));
    std::printf("  archives counted too, first / median %7.1f / %.1f ms (off this thread; no budget)\n",
        first.countedMs, Median(counts));
    // The interval count is the one from the last of the five rounds.
    std::printf("  a year of hours (%d intervals) asked to chart painted, median of 5  %7.1f ms   %.2f of the %.0f ms "
                "budget\n",
        intervals, Median(charts), Median(charts) / kChartBudgetMs, kChartBudgetMs);
    std::printf("    of which the store's read of the year  %7.1f ms; the chart from the records in hand  %7.1f ms\n",
        Median(reads), Median(chartsAlone));
    return 0;
}
