/*
 * Turns SIGINT and SIGTERM into a StopRequest: the handler only sets a flag, and a Qt timer polls
 * that flag and calls request() from the event loop. A second signal before the process ends puts
 * back the default action and re-raises it, so a repeated Ctrl-C ends the process at once. The
 * destructor restores the handlers found at construction.
 */
#include "cli/StopSignals.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t gStopSignalled = 0;

void OnStopSignal(int signal)
{
    if (gStopSignalled) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    gStopSignalled = 1;
    std::signal(signal, OnStopSignal); // some systems reset the handler on delivery
}

} // namespace

StopSignals::StopSignals(StopRequest& stop, int pollIntervalMs)
    : stop_(stop)
{
    gStopSignalled = 0;
    previousInterrupt_ = std::signal(SIGINT, OnStopSignal);
    previousTerminate_ = std::signal(SIGTERM, OnStopSignal);
    poll_.setInterval(pollIntervalMs);
    QObject::connect(&poll_, &QTimer::timeout, &poll_, [this] {
        if (gStopSignalled) stop_.request();
    });
    poll_.start();
}

StopSignals::~StopSignals()
{
    std::signal(SIGINT, previousInterrupt_ == SIG_ERR ? SIG_DFL : previousInterrupt_);
    std::signal(SIGTERM, previousTerminate_ == SIG_ERR ? SIG_DFL : previousTerminate_);
    gStopSignalled = 0;
}
