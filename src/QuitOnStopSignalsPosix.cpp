// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX systems: the handler writes a byte into a pipe whose reading end the
// event loop watches, so the stop is seen at once and without polling.

#include "QuitOnStopSignals.h"

#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int gSignalPipe[2] = { -1, -1 };

void OnStopSignal(int signal)
{
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const auto written = ::write(gSignalPipe[1], &byte, 1);
}

} // namespace

void QuitOnStopSignals(QObject* context, std::function<void(int signal)> onStop)
{
    if (gSignalPipe[0] < 0 && ::pipe(gSignalPipe) != 0) return;
    for (const int end : gSignalPipe) {
        ::fcntl(end, F_SETFD, FD_CLOEXEC);
        ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
    }
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [onStop = std::move(onStop)] {
        unsigned char byte = 0;
        int signal = 0;
        while (::read(gSignalPipe[0], &byte, 1) > 0)
            signal = byte;
        if (signal != 0) onStop(signal);
    });
    struct sigaction action { };
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : { SIGTERM, SIGINT, SIGHUP })
        sigaction(signal, &action, nullptr);
    // A file past the size limit fails its write, which the window reports,
    // instead of killing the program half-way through a file.
    ::signal(SIGXFSZ, SIG_IGN);
}
