// mirat-read: reads flow meters from a script or a scheduler, without a window.

#include "cli/ReadProgram.h"
#include "cli/StopSignals.h"
#include "cli/Terminal.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    StopRequest stop;
    StopSignals stopSignals(stop);
    return RunReadProgram(
        QCoreApplication::arguments().mid(1), { out, err, IsTerminal(stderr) }, nullptr, stop, SteadyClock());
}
