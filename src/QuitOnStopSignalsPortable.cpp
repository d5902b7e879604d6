// SPDX-License-Identifier: GPL-3.0-or-later
// Systems without POSIX signals and pipes: the C library's handler notes the
// signal and a timer on the event loop looks for it a few times a second.

#include "QuitOnStopSignals.h"

#include <QTimer>

#include <csignal>

namespace {

volatile std::sig_atomic_t gStopSignal = 0;

void OnStopSignal(int signal)
{
    gStopSignal = signal;
}

} // namespace

void QuitOnStopSignals(QObject* context, std::function<void(int signal)> onStop)
{
    auto* poll = new QTimer(context);
    poll->setInterval(250);
    QObject::connect(poll, &QTimer::timeout, context, [onStop = std::move(onStop)] {
        const int signal = gStopSignal;
        if (signal == 0) return;
        gStopSignal = 0;
        onStop(signal);
    });
    poll->start();
    std::signal(SIGTERM, OnStopSignal);
    std::signal(SIGINT, OnStopSignal);
}
