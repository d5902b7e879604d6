// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveNewestFirst.h"
#include "store/StoreTurn.h"

#include <optional>
#include <span>
#include <vector>

// An archive reading into the store, as mirat-read --db and the window's
// "Дочитать новые" make it: from the newest record down to the first record the
// store already holds without a gap below it (or to lowestIndex; `full` reads
// down to it whatever is stored), then the records read stored oldest first in
// one transaction, also when the reading failed or was stopped.
struct StoredWalkRequest {
    ArchiveWalkRequest walk;
    bool full = false;
    std::uint16_t forwardDecimals = 2; // selectors of the current data read just before
    std::uint16_t reverseDecimals = 2;
};

struct StoredWalkOutcome {
    // The store could not take the meter: nothing was asked of the instrument.
    bool storeRefused = false;
    ArchiveWalkOutcome walked;
    StoreResult<ArchiveWriteCounts> stored;
    std::vector<ArchiveRecordBytes> records; // read and offered to the store, oldest first
    std::optional<ArchiveRecordBytes> stoppedAt; // the stored record the reading stopped at
};

// The meter must have been identified in the turn. The request, the report and
// the turn must live until the task ends.
Task<StoredWalkOutcome> WalkArchiveIntoStore(
    Exchange& exchange, StoreTurn& turn, const StoredWalkRequest& request, ArchiveReadingReport& report);

// The records of the walk's report, oldest first: the stored record before
// those read (the one it stopped at, else the store's record before them), then them.
Task<std::vector<ArchiveRecordBytes>> StoredWalkReportRecords(
    StoreTurn& turn, ArchiveKind kind, const StoredWalkOutcome& outcome);

// Records read by another reading (the window's count of the newest), given
// oldest first as they stand in the archive, stored as the walk stores its own;
// `reachedLowestWanted`: the reading read all it was asked for, down to its
// lowest index, so nothing below the records is missing by accident.
Task<StoreResult<ArchiveWriteCounts>> StoreArchiveRun(StoreTurn& turn, ArchiveKind kind,
    std::vector<ArchiveRecordBytes> oldestFirst, bool reachedLowestWanted, std::uint16_t forwardDecimals,
    std::uint16_t reverseDecimals);
