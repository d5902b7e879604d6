// SPDX-License-Identifier: GPL-3.0-or-later
// mirat-read: reads flow meters from a script or a scheduler, without a window.

#include "cli/DescriptorLimit.h"
#include "cli/ReadProgram.h"
#include "cli/StopSignals.h"
#include "cli/TalliedLinkReader.h"
#include "cli/Terminal.h"
#include "text/CNumbers.h"

#include <QCoreApplication>
#include <QLocale>

#include <cstdio>
#include <memory>
#include <optional>

int main(int argc, char** argv)
{
    // Qt's own event loop rather than GLib's: it watches many sessions' sockets
    // and timers at once without waking itself each time one of them changes.
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    KeepPrintfNumbersInC();
    QCoreApplication::setApplicationVersion(QStringLiteral(MIRAT_VERSION));
    // A fleet run holds a connection a meter it reads at once.
    RaiseOpenFileLimit();
    QTextStream out(stdout);
    QTextStream err(stderr);
    StopRequest stop;
    StopSignals stopSignals(stop);
    // The user's decimal separator, as the window shows its numbers.
    const QString point = QLocale().decimalPoint();
    const QChar decimalPoint = point.isEmpty() ? QLatin1Char('.') : point.front();
    const MeterReaderFactory makeReader
        = [&stop, decimalPoint] { return std::make_unique<TalliedLinkReader>(stop, decimalPoint); };
    const ProgramStreams streams { out, err, IsTerminal(stderr) };
    std::optional<int> exitCode;
    Start(
        RunReadProgram(QCoreApplication::arguments().mid(1), streams, makeReader, stop, SteadyClock()), [&](int code) {
            exitCode = code;
            QCoreApplication::exit(code);
        });
    // A run that never had to wait (a refused option, --help) is over already.
    if (!exitCode) app.exec();
    return *exitCode;
}
