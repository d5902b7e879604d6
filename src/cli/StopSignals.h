// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/StopRequest.h"

#include <memory>

// Turns Ctrl-C (and a scheduler's SIGTERM) into a stop request. A signal
// handler may only note the signal; the event loop learns of it when it comes
// and wakes for nothing else, so a run that waits on a silent meter sleeps.
// A second Ctrl-C ends the program at once, as the operator then expects.
// One watch at a time in a process.
class StopSignals {
public:
    explicit StopSignals(StopRequest& stop);
    ~StopSignals(); // restores the handlers found before
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    struct Watch; // how this system carries a signal to the event loop

private:
    std::unique_ptr<Watch> watch_;
};

// For the one wait that comes before the event loop runs (a FIFO named on the
// command line, read while the options are checked): a descriptor that turns
// readable once a stop signal has come; -1 without a watch, or where signals
// reach the loop another way.
int StopSignalDescriptor();
