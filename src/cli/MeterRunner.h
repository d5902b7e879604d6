// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/ExitCode.h"
#include "cli/MeterOutcome.h"
#include "cli/MeterReader.h"
#include "cli/ReadOptions.h"
#include "cli/ReadingProgress.h"
#include "cli/StopRequest.h"
#include "cli/StoreSession.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <vector>

// Milliseconds from any fixed point; tests pass their own.
using MonotonicClock = std::function<qint64()>;
MonotonicClock SteadyClock();

// True when the request writes report files, so the meter needs its folder.
bool WritesReports(const ReadRequest& request);

// What a run tells as it goes, from the event loop.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    // A meter's turn begins. Its archive reading shows its progress on what
    // this returns, which must live until meterEnded or meterToRetry.
    virtual ReadingProgress& meterStarted(const MeterTarget& meter, std::size_t index) = 0;
    // A meter's turn ended, or (after a stop) it will never begin. Each meter
    // ends once, with its last attempt; the values of its outcome are dropped
    // after this call.
    virtual void meterEnded(const MeterSummary& row, std::size_t index) = 0;
    // --retry: the meter's turn failed on its line and it will be read again
    // at the round's end (its turn begins again then), or end with this row
    // if a stop comes first.
    virtual void meterToRetry(const MeterSummary& row, std::size_t index)
    {
        (void)row;
        (void)index;
    }
};

// The line a meter is reached over: its serial device (wherever a link or a
// bare name points) or its TCP endpoint. Meters on one line are read one
// after another, so a bus never has two masters.
QString LineKey(const MeterTarget& meter);

// How many meters a run reads at once: `jobs`, within what the open-file
// limit leaves room for (a connection a meter, and its report files).
int ConcurrentMeters(int jobs, long openFileLimit);

// Reads the meters, up to ConcurrentMeters at once, each through a reader of
// its own: its folder, connect, read, disconnect, one row. A free slot goes to
// the first meter in the targets file's order whose line is free, so --jobs 1
// reads them in that order. A failed meter does not end the run; one whose
// line failed is read again after the round, --retry rounds at most, each
// after --retry-delay. After a stop request no meter starts, the meters under
// way end their turns, and the rest end as not started. The rows come in the targets file's order. With a
// `store` (--db) each meter's turn is a reading run there, whatever its end.
// Every argument must live until the task ends.
Task<std::vector<MeterSummary>> RunMeters(const ReadOptions& options, MeterReaderFactory makeReader,
    RunObserver& observer, StopRequest& stop, const MonotonicClock& clock, long openFileLimit,
    StoreSession* store = nullptr);

// One meter's result as the run's code, or the code of a --targets run.
ExitCode ExitCodeOf(MeterResult result);
ExitCode RunExitCode(const std::vector<MeterSummary>& rows, bool manyMeters);
