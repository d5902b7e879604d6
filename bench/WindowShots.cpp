// Pictures of the main window for a person to look at (not a benchmark): the
// window as it opens, the clock box after "Время компьютера", and the window
// connected to the simulated instrument after the current data, the
// configuration and an hourly archive were read, with the archive's chart.
//
//   mirat-window-shots DIR

#include "app/AppState.h"
#include "sim/Simulator.h"
#include "ui/Application.h"
#include "ui/ArchiveChart.h"
#include "ui/Mirat_Modbus.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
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
    const quint16 port = simulator.startTcp();
    AppState state;
    TForm1 window(state, start.path());
    window.show();
    Save(window, shots.filePath("main-start.png"));

    Button(window, "ComputerTime_Button")->click();
    Save(window, shots.filePath("main-computer-time.png"));

    state.ConnectionSettings.Type = 1;
    state.applyLinkSettings();
    state.Link.connectTcp(QStringLiteral("127.0.0.1"), port);
    if (!RunUntil([&] { return Button(window, "Button1")->isEnabled(); }, 5000)) {
        std::fprintf(stderr, "no connection to the simulated instrument\n");
        return 1;
    }
    window.setInstrumentSerial(1234);
    Button(window, "Button1")->click();
    Button(window, "ReadConf_Button")->click();
    window.findChild<QLineEdit*>(QStringLiteral("HourNum_Edit"))->setText(QStringLiteral("48"));
    Button(window, "Button2")->click();
    Save(window, shots.filePath("main-connected.png"));

    const int count = window.currentData().HourRecordCount;
    if (ArchiveChart* chart = window.ShowArchiveChart(ArchiveKind::Hourly, count - 1 - 48, 49)) {
        chart->resize(1000, 600);
        Save(*chart, shots.filePath("chart-48-hours.png"));
    }
    state.Link.closeTcp();
    return 0;
}
