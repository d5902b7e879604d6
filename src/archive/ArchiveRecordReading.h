#pragma once

#include "archive/ArchiveKind.h"
#include "archive/ArchiveReadingReport.h"
#include "archive/ArchiveRecord.h"
#include "link/Exchange.h"

#include <array>
#include <cstdint>

// How the attempts at one record ended.
enum class RecordReadEnd {
    Read, // the record's bytes arrived
    Aborted, // the operator aborted between attempts
    Failed, // every attempt failed, or the link refused the exchange
    Interrupted, // the link was closed or the pause cut short
};

struct RecordRead {
    RecordReadEnd end = RecordReadEnd::Failed;
    std::array<std::uint8_t, kArchiveRecordBytes> bytes {};
};

// One record of an archive reading, as every reading asks for it: before each
// attempt the abort request, the status "Идет чтение архива: index:count-1",
// the pause, the abort request again; up to five attempts, the last failure's
// message and the status "Ошибка чтения архива" when all of them fail.
// The report must live until the task ends.
Task<RecordRead> ReadArchiveRecord(
    Exchange& exchange, ArchiveKind kind, int index, int recordCount, int delayMs, ArchiveReadingReport& report);
