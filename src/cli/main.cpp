// mirat-read: reads flow meters from a script or a scheduler, without a window.

#include "cli/LinkMeterReader.h"
#include "cli/ReadProgram.h"
#include "cli/StopSignals.h"
#include "cli/Terminal.h"

#include <QCoreApplication>
#include <QLocale>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    StopRequest stop;
    StopSignals stopSignals(stop);
    // The user's decimal separator, as the window shows its numbers.
    const QString point = QLocale().decimalPoint();
    LinkMeterReader reader(stop, point.isEmpty() ? QLatin1Char('.') : point.front());
    return RunReadProgram(
        QCoreApplication::arguments().mid(1), { out, err, IsTerminal(stderr) }, &reader, stop, SteadyClock());
}
