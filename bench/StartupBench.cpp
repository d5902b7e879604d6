// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up benchmark: how long the program's window takes to appear,
// against an empty QMainWindow started the same way. Each start is a process
// of its own, timed from its launch until its window has painted once; the
// two kinds take turns, so a busy machine slows both alike.
//
//   mirat-startup-bench [rounds]        the comparison (default 9 rounds)
//   mirat-startup-bench --child empty   one start of an empty main window
//   mirat-startup-bench --child program one start of the program, as main() starts it

#include "Startup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

bool gWatchProgram = false;

// Says "shown" on stdout when a main window first paints, and ends the process's loop.
class FirstPaint : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!done_ && event->type() == QEvent::Paint && qobject_cast<QMainWindow*>(watched)) {
            done_ = true;
            std::fputs("shown\n", stdout);
            std::fflush(stdout);
            QMetaObject::invokeMethod(
                qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool done_ = false;
};

// Runs as the application object is made, inside the program's own start-up.
void WatchForFirstPaint()
{
    if (gWatchProgram) qApp->installEventFilter(new FirstPaint);
}
Q_COREAPP_STARTUP_FUNCTION(WatchForFirstPaint)

int EmptyWindow(int argc, char** argv)
{
    QApplication app(argc, argv);
    app.installEventFilter(new FirstPaint);
    QMainWindow window;
    window.resize(800, 600);
    window.show();
    return app.exec();
}

// Milliseconds from launching `kind` until its window has painted; negative on failure.
double TimeOneStart(const QString& kind, const QString& directory)
{
    QProcess child;
    child.setWorkingDirectory(directory); // no settings file there: the program starts as on a new machine
    QElapsedTimer timer;
    timer.start();
    child.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--child"), kind });
    QByteArray out;
    while (!out.contains("shown\n")) {
        if (!child.waitForReadyRead(20000)) break;
        out += child.readAllStandardOutput();
    }
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    child.waitForFinished(10000);
    return out.contains("shown\n") ? ms : -1;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        if (std::strcmp(argv[2], "empty") == 0) return EmptyWindow(argc, argv);
        gWatchProgram = true;
        char* programArgv[] = { argv[0], nullptr };
        return RunProgram(1, programArgv);
    }

    const int rounds = argc >= 2 ? std::max(1, std::atoi(argv[1])) : 9;
    QCoreApplication app(argc, argv);
    QTemporaryDir directory;
    std::vector<double> empty, program;
    for (int round = 0; round < rounds; ++round) {
        const double e = TimeOneStart(QStringLiteral("empty"), directory.path());
        const double p = TimeOneStart(QStringLiteral("program"), directory.path());
        if (e < 0 || p < 0) {
            std::fprintf(stderr, "a start did not show its window\n");
            return 1;
        }
        empty.push_back(e);
        program.push_back(p);
    }
    const double emptyMs = Median(empty);
    const double programMs = Median(program);
    std::printf("start-up until the window has painted, median of %d starts each (%s)\n", rounds,
        qEnvironmentVariableIsSet("DISPLAY")
            ? qPrintable(QStringLiteral("X display ") + qEnvironmentVariable("DISPLAY"))
            : qPrintable(qEnvironmentVariable("QT_QPA_PLATFORM", "default platform")));
    std::printf("  empty QMainWindow  %7.1f ms\n", emptyMs);
    std::printf(
        "  mirat-modbus       %7.1f ms   %.2f x the empty window (target 1.30)\n", programMs, programMs / emptyMs);
    return 0;
}
