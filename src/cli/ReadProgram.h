// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/MeterReader.h"
#include "cli/MeterRunner.h"
#include "cli/StopRequest.h"

#include <QStringList>
#include <QTextStream>

struct ProgramStreams {
    QTextStream& out; // values, the summary, --help
    QTextStream& err; // refusals, failures, archive progress
    bool errorIsTerminal = false;
};

// The whole of mirat-read after start-up: checks the command line, then reads
// the meters, each through a reader `makeReader` gives it, and prints what it
// got. Without a factory (a build that cannot reach instruments) every check
// still runs and the run ends with the "could not connect" code. Ends with the
// process's exit code. Every argument must live until the task ends.
Task<int> RunReadProgram(QStringList arguments, const ProgramStreams& streams, MeterReaderFactory makeReader,
    StopRequest& stop, MonotonicClock clock);
