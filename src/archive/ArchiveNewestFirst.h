// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveKind.h"
#include "archive/ArchiveReader.h"
#include "archive/ArchiveReadingReport.h"
#include "archive/ArchiveRecord.h"
#include "link/Exchange.h"

#include <array>
#include <cstdint>
#include <functional>

// A reading that goes down from the newest record, for a caller that keeps
// records elsewhere and knows where it may stop (an incremental reading).
struct ArchiveWalkRequest {
    ArchiveKind kind = ArchiveKind::Hourly;
    int recordCount = 0; // the kind's record count register from the current data
    int lowestIndex = 0; // the last index to read, 0 for the whole archive
    int delayMs = 0; // pause before each request, where the interface calls for one
};

struct ArchiveWalkOutcome {
    ArchiveReadEnd end = ArchiveReadEnd::Completed;
    int recordsTaken = 0; // records the caller took, from the newest down
    int exchanges = 0; // records received, the one the caller stopped at included
    bool stoppedByCaller = false; // the caller refused a record: nothing below it was asked for
    OperationOutcome failure; // Failed, Interrupted: why the record's last attempt failed
};

// The caller's verdict on the record of `index`: true takes it and goes on down,
// false ends the reading there. The caller may wait for it (a store's answer)
// between two exchanges; `bytes` stay valid until its task ends.
using ArchiveRecordTaker
    = std::function<Task<bool>(int index, const std::array<std::uint8_t, kArchiveRecordBytes>& bytes)>;

// Reads the records count - 1 down to lowestIndex one by one, each asked for
// as ReadArchive asks for it (pacing, five attempts, abort between attempts,
// the same status and messages), and hands each to `take` until it says stop.
// The progress counts the records taken of those down to lowestIndex.
// The request, the report and the taker must live until the task ends.
Task<ArchiveWalkOutcome> ReadArchiveNewestFirst(
    Exchange& exchange, const ArchiveWalkRequest& request, ArchiveReadingReport& report, ArchiveRecordTaker take);
