// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sim/BuiltInInstrument.h"
#include "sim/Scenario.h"

#include <QDateTime>

// The simulator's built-in instrument with its clock stopped at `at` and its
// current data standing still: replies can be compared with what a test
// expects, and no archive record is added on the hour while a test reads.
// Needs no display; any test program linked with the simulator may use it.
inline sim::Scenario StillBuiltInScenario(const QDateTime& at)
{
    sim::Scenario scenario = sim::BuiltInScenario();
    scenario.instrument = sim::BuiltInInstrument(at);
    scenario.instrument.clockRunning = false;
    scenario.instrument.liveData = false;
    return scenario;
}
