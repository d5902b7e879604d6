// SPDX-License-Identifier: GPL-3.0-or-later
// The stop signals where there is no pipe a handler may write to: the handler
// sets a flag that a timer on the event loop looks at. Built where
// StopSignalsPosix.cpp is not.
#include "cli/StopSignals.h"

#include <QtGlobal>

#ifndef Q_OS_UNIX

#include <QTimer>

#include <csignal>

namespace {

volatile std::sig_atomic_t gSignalled = 0;

void OnStopSignal(int signal)
{
    if (gSignalled) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    gSignalled = 1;
    std::signal(signal, OnStopSignal); // some systems reset the handler on delivery
}

} // namespace

struct StopSignals::Watch {
    QTimer poll;
    void (*previousInterrupt)(int) = nullptr;
    void (*previousTerminate)(int) = nullptr;
};

StopSignals::StopSignals(StopRequest& stop)
    : watch_(std::make_unique<Watch>())
{
    gSignalled = 0;
    watch_->previousInterrupt = std::signal(SIGINT, OnStopSignal);
    watch_->previousTerminate = std::signal(SIGTERM, OnStopSignal);
    watch_->poll.setInterval(200);
    QObject::connect(&watch_->poll, &QTimer::timeout, &watch_->poll, [&stop] {
        if (gSignalled) stop.request();
    });
    watch_->poll.start();
}

StopSignals::~StopSignals()
{
    std::signal(SIGINT, watch_->previousInterrupt == SIG_ERR ? SIG_DFL : watch_->previousInterrupt);
    std::signal(SIGTERM, watch_->previousTerminate == SIG_ERR ? SIG_DFL : watch_->previousTerminate);
    gSignalled = 0;
}

int StopSignalDescriptor()
{
    return -1;
}

#endif // !Q_OS_UNIX
