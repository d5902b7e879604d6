// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the main window for a person to look at (not a benchmark): the
// window as it opens, the clock box after "Время компьютера", and the window
// connected to the simulated instrument after the current data, the
// configuration and an hourly archive were read, with the archive's chart;
// then the store window over a store of twelve meters.
//
//   mirat-window-shots DIR

#include "SampleStore.h"

#include "app/AppState.h"
#include "sim/Instrument.h"
#include "sim/Simulator.h"
#include "ui/Application.h"
#include "ui/ArchiveChart.h"
#include "ui/Mirat_Modbus.h"
#include "ui/StoreWindow.h"
#include "ui/TrafficMonitor.h"
#include "ui/TrendWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

// Lets the event loop run until `done` holds or `ms` pass.
bool RunUntil(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

void Save(QWidget& window, const QString& path)
{
    RunUntil([] { return false; }, 100); // pending paints
    window.grab().save(path, "PNG");
    std::printf("  %s\n", qPrintable(path));
}

QPushButton* Button(TForm1& window, const char* name)
{
    return window.findChild<QPushButton*>(QString::fromLatin1(name));
}

bool OperationEnds(AppState& state)
{
    RunUntil([] { return false; }, 50);
    return RunUntil([&] { return !state.Link.operationRunning(); }, 60000);
}

bool Connect(TForm1& window, AppState& state, quint16 port)
{
    state.ConnectionSettings.Type = 1;
    state.applyLinkSettings();
    state.Link.connectTcp(QStringLiteral("127.0.0.1"), port);
    // The window hears of the connection as from its own dialog.
    return RunUntil([&] { return Button(window, "Button1")->isEnabled(); }, 5000);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: mirat-window-shots DIR\n");
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM") && !qEnvironmentVariableIsSet("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    QApplication::setWindowIcon(ProgramIcon());
    const QDir shots(QString::fromLocal8Bit(argv[1]));
    QTemporaryDir start;

    sim::Simulator simulator;
    // A history long enough for a chart of 1300 hours.
    while (simulator.instrument().recordCount(sim::ArchiveKind::Hourly) < 1400)
        simulator.appendHourlyRecords();
    const quint16 port = simulator.startTcp();
    AppState state;
    TForm1 window(state, start.path());
    window.show();
    Save(window, shots.filePath("main-start.png"));

    Button(window, "ComputerTime_Button")->click();
    Save(window, shots.filePath("main-computer-time.png"));
    if (QWidget* clockBox = window.findChild<QWidget*>(QStringLiteral("GroupBox8")))
        Save(*clockBox, shots.filePath("clock-computer-time.png"));

    if (!Connect(window, state, port)) {
        std::fprintf(stderr, "no connection to the simulated instrument\n");
        return 1;
    }
    window.TrafficMonitorClick(); // open before the exchanges, so it lists them
    Button(window, "Button1")->click();
    OperationEnds(state);
    Button(window, "ReadTime_Button")->click();
    OperationEnds(state);
    Save(window, shots.filePath("main-clock-read.png"));
    Button(window, "ReadConf_Button")->click();
    OperationEnds(state);
    if (TrafficMonitor* monitor = window.trafficMonitor()) {
        monitor->resize(1100, 400);
        RunUntil([&] { return monitor->heldFrameCount() == 0; }, 2000);
        Save(*monitor, shots.filePath("traffic-monitor.png"));
        monitor->close();
    }

    // Twenty polls, a little apart.
    window.setPollPeriodMs(100);
    Button(window, "Poll_Button")->click();
    RunUntil([&] { return window.hasTrendWindow() && window.trendWindow().points().size() >= 20; }, 30000);
    Button(window, "Poll_Button")->click();
    OperationEnds(state);
    window.trendWindow().resize(900, 500);
    Save(window.trendWindow(), shots.filePath("trend-20-polls.png"));
    window.trendWindow().close();

    window.findChild<QLineEdit*>(QStringLiteral("HourNum_Edit"))->setText(QStringLiteral("1299"));
    Button(window, "Button2")->click();
    OperationEnds(state);
    Save(window, shots.filePath("main-connected.png"));
    Button(window, "HourChart_Button")->click();
    if (ArchiveChart* chart = window.archiveChart(ArchiveKind::Hourly)) {
        chart->resize(1000, 600);
        Save(*chart, shots.filePath("chart-1300-hourly.png"));
        chart->close();
    }

    // Connected again: what the window shows is the earlier connection's until read.
    state.Link.closeTcp();
    window.DisconnectClick();
    if (Connect(window, state, port)) Save(window, shots.filePath("main-earlier-values.png"));
    state.Link.closeTcp();

    // The store window, from "Сервис" / "Хранилище", on a store of twelve meters.
    const QString store = QDir(start.path()).filePath(QStringLiteral("meters.db"));
    const QString failure = WriteSampleStore(store, { 12, 2000, QDateTime::currentDateTime() });
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "no store: %s\n", qPrintable(failure));
        return 1;
    }
    window.StoreWindowClick();
    if (StoreWindow* stored = window.storeWindow()) {
        stored->resize(1220, 900);
        Save(*stored, shots.filePath("store-window-none.png"));
        stored->setStoreLocation(store);
        RunUntil([&] { return stored->meters().rowCount() == 12 && !stored->busy(); }, 20000);
        stored->selectMeter(1002);
        RunUntil([&] { return stored->records().rowCount() > 0 && !stored->busy(); }, 20000);
        Save(*stored, shots.filePath("store-window.png"));
        stored->findChild<QTabWidget*>(QStringLiteral("Records_Tabs"))->setCurrentIndex(1);
        Save(*stored, shots.filePath("store-window-chart.png"));
        stored->close();
    }
    return 0;
}
