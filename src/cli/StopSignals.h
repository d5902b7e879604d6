#pragma once

#include "cli/StopRequest.h"

#include <QTimer>

// Turns Ctrl-C (and a scheduler's SIGTERM) into a stop request. A signal
// handler may only set a flag, so a timer on the event loop, which also runs
// while an exchange waits, carries it to the request. A second Ctrl-C ends
// the program at once, as the operator then expects.
class StopSignals {
public:
    explicit StopSignals(StopRequest& stop, int pollIntervalMs = 100);
    ~StopSignals(); // restores the handlers found before
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    using Handler = void (*)(int);
    StopRequest& stop_;
    QTimer poll_;
    Handler previousInterrupt_ = nullptr;
    Handler previousTerminate_ = nullptr;
};
