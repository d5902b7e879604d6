// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveKind.h"
#include "archive/ArchiveReadingReport.h"
#include "archive/ArchiveRecord.h"
#include "instrument/OperationResult.h"
#include "link/Exchange.h"

#include <array>
#include <cstdint>
#include <functional>

// How the attempts at one record (or at another request made as a record is) ended.
enum class RecordReadEnd {
    Read, // the reply arrived
    Aborted, // the operator aborted between attempts
    Failed, // every attempt failed, or the link refused the exchange
    Interrupted, // the link was closed or the pause cut short
};

struct RecordRead {
    RecordReadEnd end = RecordReadEnd::Failed;
    std::array<std::uint8_t, kArchiveRecordBytes> bytes {};
    OperationOutcome failure; // why the last attempt failed: the line, or the instrument's refusal
};

// How one attempt at a request ended, for the loop that repeats it.
enum class AttemptEnd {
    Read, // the reply brought what was asked for
    Failed, // worth asking again
    Fatal, // asking again cannot help (the link refused the request)
    Interrupted, // the link went away under the exchange
};

// How an exchange that brought no reply weighs for asking again.
AttemptEnd AttemptEndOf(ExchangeError error);

// Makes a request as an archive reading asks for each record: before each
// attempt the abort request, `announce` (may be empty), the pause, the abort
// request again; up to five attempts while they fail in a way worth asking
// again. Failed after the last of them or a Fatal one. The attempt reports
// what it needs to; the callables must live until the task ends.
Task<RecordReadEnd> RepeatArchiveRequest(Exchange& exchange, int delayMs, ArchiveReadingReport& report,
    const std::function<void()>& announce, const std::function<Task<AttemptEnd>()>& attempt);

// One record of an archive reading, as every reading asks for it: before each
// attempt the abort request, the status "Идет чтение архива: index:count-1",
// the pause, the abort request again; up to five attempts, the last failure's
// message and the status "Ошибка чтения архива" when all of them fail.
// The report must live until the task ends.
Task<RecordRead> ReadArchiveRecord(
    Exchange& exchange, ArchiveKind kind, int index, int recordCount, int delayMs, ArchiveReadingReport& report);
