#include "Startup.h"

#include "app/AppState.h"
#include "sim/Simulator.h"
#include "ui/About_Unit.h"
#include "ui/Application.h"
#include "ui/Config_Unit.h"
#include "ui/Connect.h"
#include "ui/Mirat_Modbus.h"

#include <QDir>
#include <QStringList>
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

bool wantsDemo(const QStringList& arguments)
{
    return arguments.contains(QStringLiteral("--demo"));
}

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
    std::fflush(stdout);
    return demo;
}

} // namespace

int RunProgram(int argc, char** argv)
{
    Application app(argc, argv);
    try {
        std::unique_ptr<DemoInstrument> demo;
        if (wantsDemo(app.arguments())) {
            demo = startDemo();
            if (!demo) return 1;
        }
        const QString startupDirectory = demo ? demo->settingsDir->path() : QDir::currentPath();

        AppState state;
        TForm1 form1(state, startupDirectory);
        if (demo) {
            state.ConnectionSettings.Type = 1;
            state.ConnectionSettings.IP_Addr = QStringLiteral("127.0.0.1");
            state.ConnectionSettings.EthernetPort = demo->port;
        }
        TAboutBox aboutBox(&form1);
        TForm3 form3(state, &form1);
        TForm2 form2(state, form3, &form1);
        form1.attachWindows(&aboutBox, &form3, &form2);
        form1.show();
        return app.exec();
    } catch (const std::exception& error) {
        ShowUncaughtError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowUncaughtError(QStringLiteral("Неизвестная ошибка"));
    }
    return 1;
}
