// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

class QObject;

// Turns the system's requests to stop (SIGTERM, SIGINT, and SIGHUP where it
// exists) into a call of `onStop` with the signal's number on the event loop
// of `context`'s thread, so the program can end in order: windows closed,
// settings saved, temporary folders removed. A signal handler itself may
// only note that the signal came.
void QuitOnStopSignals(QObject* context, std::function<void(int signal)> onStop);
