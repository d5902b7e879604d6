// SPDX-License-Identifier: GPL-3.0-or-later
#include "Startup.h"

#include "ProgramOptions.h"
#include "QuitOnStopSignals.h"
#include "app/AppState.h"
#include "app/ProgramPlaces.h"
#include "sim/Simulator.h"
#include "ui/About_Unit.h"
#include "ui/AfterFirstPaint.h"
#include "ui/Application.h"
#include "ui/Config_Unit.h"
#include "ui/Connect.h"
#include "ui/Mirat_Modbus.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

struct DemoInstrument {
    std::unique_ptr<sim::Simulator> simulator;
    std::unique_ptr<QTemporaryDir> settingsDir; // the demo leaves the operator's own settings alone
    quint16 port = 0;
};

std::unique_ptr<DemoInstrument> startDemo()
{
    auto demo = std::make_unique<DemoInstrument>();
    demo->simulator = std::make_unique<sim::Simulator>();
    demo->port = demo->simulator->startTcp();
    demo->settingsDir = std::make_unique<QTemporaryDir>();
    if (demo->port == 0 || !demo->settingsDir->isValid()) {
        std::fprintf(stderr, "demo instrument could not start: %s\n", qPrintable(demo->simulator->errorString()));
        return nullptr;
    }
    std::fprintf(stdout, "Simulated instrument on Modbus TCP 127.0.0.1:%u\n", static_cast<unsigned>(demo->port));
    std::fprintf(
        stdout, "Settings and reports in %s\n", qPrintable(QDir::toNativeSeparators(demo->settingsDir->path())));
    std::fflush(stdout);
    return demo;
}

ProgramPlaces placesFor(const DemoInstrument* demo)
{
    if (demo) return ProgramPlacesIn(demo->settingsDir->path());
    return ChooseProgramPlaces(GatherPlaceFacts(QDir::currentPath(), QCoreApplication::applicationDirPath()));
}

// The modem dialer reads and writes its phone book in the directory current
// when it is made; it is made there, so the phone book lies beside the settings file.
std::unique_ptr<TForm3> makeDialer(AppState& state, QWidget* parent, const QString& phoneBookDirectory)
{
    const QString startDirectory = QDir::currentPath();
    const bool moved = phoneBookDirectory != startDirectory && QDir().mkpath(phoneBookDirectory)
        && QDir::setCurrent(phoneBookDirectory);
    auto dialer = std::make_unique<TForm3>(state, parent);
    if (moved) QDir::setCurrent(startDirectory);
    return dialer;
}

} // namespace

int RunProgram(int argc, char** argv)
{
    const ProgramOptions options = ParseProgramOptions(argc, argv);
    if (options.action == ProgramOptions::Action::Help) {
        std::fputs(ProgramHelpText().c_str(), stdout);
        return 0;
    }
    if (options.action == ProgramOptions::Action::Version) {
        std::fputs(ProgramVersionText().c_str(), stdout);
        return 0;
    }

    Application app(argc, argv);
    try {
        std::unique_ptr<DemoInstrument> demo;
        if (options.demo) {
            demo = startDemo();
            if (!demo) return 1;
        }
        const ProgramPlaces places = placesFor(demo.get());

        AppState state;
        TForm1 form1(state, places);
        if (demo) {
            state.ConnectionSettings.Type = 1;
            state.ConnectionSettings.IP_Addr = QStringLiteral("127.0.0.1");
            state.ConnectionSettings.EthernetPort = demo->port;
        }

        // Stopped by the system (logout, kill, the terminal closing), the program ends
        // as if the window were closed: settings saved, the demo's folder removed.
        // A modem on line is hung up first: the window closes once it has, and the program ends then.
        int stopSignal = 0;
        QObject::connect(&form1, &TForm1::closed, &app, [&stopSignal] {
            if (stopSignal != 0) QCoreApplication::exit(128 + stopSignal);
        });
        QuitOnStopSignals(&app, [&form1, &stopSignal](int signal) {
            const bool askedBefore = stopSignal != 0;
            stopSignal = signal;
            // A second signal does not wait for the modem.
            if (askedBefore || !form1.isVisible()) {
                QCoreApplication::exit(128 + signal);
                return;
            }
            form1.close();
        });

        // The other windows and the icon wait until the main window has appeared:
        // nothing can ask for them before, and the window shows the sooner.
        std::unique_ptr<TAboutBox> aboutBox;
        std::unique_ptr<TForm3> form3;
        std::unique_ptr<TForm2> form2;
        AfterFirstPaint(form1, [&] {
            aboutBox = std::make_unique<TAboutBox>(&form1);
            form3 = makeDialer(state, &form1, places.phoneBookDirectory);
            form2 = std::make_unique<TForm2>(state, *form3, &form1);
            form1.attachWindows(aboutBox.get(), form3.get(), form2.get());
            QApplication::setWindowIcon(ProgramIcon());
        });

        form1.show();
        const int code = app.exec();
        return stopSignal != 0 ? 128 + stopSignal : code;
    } catch (const std::exception& error) {
        ShowUncaughtError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowUncaughtError(QStringLiteral("Неизвестная ошибка"));
    }
    return 1;
}
