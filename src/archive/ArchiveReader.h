// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveKind.h"
#include "archive/ArchiveReadingReport.h"
#include "archive/ArchiveStore.h"
#include "instrument/OperationResult.h"
#include "link/Exchange.h"

#include <QString>

#include <array>
#include <cstdint>

// The reply PDU of one record: function, two bytes the reader does not use, the record.
inline constexpr int kArchiveReplyPduLength = 43;
// A record is asked for at most this many times in a row before the reading gives up.
inline constexpr int kArchiveAttemptsPerRecord = 5;

// Everything one reading needs, as plain values.
struct ArchiveReadRequest {
    ArchiveKind kind = ArchiveKind::Hourly;
    int recordCount = 0; // the kind's record count register from the current data
    QString requestedText; // the edit's text: how many report lines are wanted
    int delayMs = 0; // pause before each request, where the interface calls for one
};

enum class ArchiveReadEnd {
    NotANumber, // the requested number was not an integer; nothing was done
    Completed, // every wanted record was read
    Aborted, // the operator aborted between attempts
    Failed, // a record failed every attempt, or the link refused the exchange
    Interrupted, // the link was closed or the pause cut short under the reading
};

struct ArchiveReadOutcome {
    ArchiveReadEnd end = ArchiveReadEnd::NotANumber;
    int startIndex = 0;
    int recordsWanted = 0;
    int recordsRead = 0; // an unbroken run of indexes from startIndex, in the store
    OperationOutcome failure; // Failed, Interrupted: why the record's last attempt failed
};

// The first index to read: the newest `requested` + 1 records, all of them when
// that many or more are asked for; at or above the count for a negative number.
int ArchiveStartIndex(int recordCount, int requested);

// Function code, then the index high byte first.
std::array<std::uint8_t, 3> ArchiveRequestPdu(ArchiveKind kind, int index);

// Reads the records start .. count - 1 one by one into the store and says how
// the reading ended and which records it read; the callers write reports or
// keep the records. Each record gets up to five attempts on either interface,
// so the records read always form one unbroken run. The store, the request and
// the report must live until the task ends.
Task<ArchiveReadOutcome> ReadArchive(
    Exchange& exchange, ArchiveStore& store, const ArchiveReadRequest& request, ArchiveReadingReport& report);
