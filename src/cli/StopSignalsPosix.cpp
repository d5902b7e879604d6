// SPDX-License-Identifier: GPL-3.0-or-later
// The stop signals on a POSIX system: the handler writes a byte into a pipe
// whose other end the event loop watches. Built on UNIX only;
// StopSignalsPortable.cpp stands in elsewhere.
#include "cli/StopSignals.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int gPipe[2] = { -1, -1 };
volatile std::sig_atomic_t gSignalled = 0;

void OnStopSignal(int signal)
{
    if (gSignalled) {
        // The second one: the default action ends the process at once.
        ::signal(signal, SIG_DFL);
        ::raise(signal);
        return;
    }
    gSignalled = 1;
    // The interrupted code may be about to look at errno.
    const int savedErrno = errno;
    const char byte = 's';
    [[maybe_unused]] const auto written = ::write(gPipe[1], &byte, 1);
    errno = savedErrno;
}

void CloseQuietly(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

} // namespace

struct StopSignals::Watch {
    std::unique_ptr<QSocketNotifier> notifier;
    struct sigaction previousInterrupt { };
    struct sigaction previousTerminate { };
};

StopSignals::StopSignals(StopRequest& stop)
    : watch_(std::make_unique<Watch>())
{
    gSignalled = 0;
    if (::pipe(gPipe) != 0) return;
    // Neither end may block (a handler must never wait) nor reach a program this one starts.
    for (const int fd : gPipe) {
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
    watch_->notifier = std::make_unique<QSocketNotifier>(gPipe[0], QSocketNotifier::Read);
    QObject::connect(watch_->notifier.get(), &QSocketNotifier::activated, watch_->notifier.get(), [&stop] {
        char bytes[16];
        while (::read(gPipe[0], bytes, sizeof bytes) > 0) { }
        stop.request();
    });
    struct sigaction action { };
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &watch_->previousInterrupt);
    ::sigaction(SIGTERM, &action, &watch_->previousTerminate);
    // A file past the size limit fails its write, which the run reports with
    // its exit code, instead of killing the program half-way through a file.
    ::signal(SIGXFSZ, SIG_IGN);
}

StopSignals::~StopSignals()
{
    if (!watch_->notifier) return;
    ::sigaction(SIGINT, &watch_->previousInterrupt, nullptr);
    ::sigaction(SIGTERM, &watch_->previousTerminate, nullptr);
    watch_->notifier.reset();
    CloseQuietly(gPipe[0]);
    CloseQuietly(gPipe[1]);
    gSignalled = 0;
}

int StopSignalDescriptor()
{
    // The byte is left in the pipe: the event loop, if it ever runs, still hears of the stop.
    return gPipe[0];
}

#endif // Q_OS_UNIX
