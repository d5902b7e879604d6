#pragma once

#include "cli/ReadingProgress.h"
#include "cli/ExitCode.h"
#include "cli/MeterOutcome.h"
#include "cli/MeterReader.h"
#include "cli/ReadOptions.h"
#include "cli/StopRequest.h"
#include "cli/StoreSession.h"

#include <QtGlobal>

#include <functional>
#include <vector>

// Milliseconds from any fixed point; tests pass their own.
using MonotonicClock = std::function<qint64()>;
MonotonicClock SteadyClock();

// True when the request writes report files, so the meter needs its folder.
bool WritesReports(const ReadRequest& request);

// Each meter in turn: its folder, connect, read, disconnect, one summary row.
// A failed meter does not end the run; a stop request leaves the meters after
// the current one unread.
// `meterDone` hears each row as soon as it is known, for a live log. With a
// `store` (--db) each meter's turn is a reading run there, whatever its end.
// Every argument must live until the task ends.
Task<std::vector<MeterSummary>> RunMeters(const ReadOptions& options, MeterReader& reader, ReadingProgress& progress,
    StopRequest& stop, const MonotonicClock& clock, std::function<void(const MeterSummary&)> meterDone = {},
    StoreSession* store = nullptr);

// One meter's result as the run's code, or the code of a --targets run.
ExitCode ExitCodeOf(MeterResult result);
ExitCode RunExitCode(const std::vector<MeterSummary>& rows, bool manyMeters);
