// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/ArchiveReader.h"

#include "archive/ArchiveRecordReading.h"
#include "text/IntegerText.h"

#include <algorithm>
#include <climits>

namespace {

// Maps how one record's attempts ended onto how the whole reading ended. The final return covers a
// value outside the enumerators.
ArchiveReadEnd EndOf(RecordReadEnd end)
{
    switch (end) {
    case RecordReadEnd::Read:
        return ArchiveReadEnd::Completed;
    case RecordReadEnd::Aborted:
        return ArchiveReadEnd::Aborted;
    case RecordReadEnd::Failed:
        return ArchiveReadEnd::Failed;
    case RecordReadEnd::Interrupted:
        return ArchiveReadEnd::Interrupted;
    }
    return ArchiveReadEnd::Failed;
}

} // namespace

int ArchiveStartIndex(int recordCount, int requested)
{
    // Widening to long long keeps count - 1 and count - requested - 1 from overflowing, even for
    // requested = INT_MIN.
    const long long count = recordCount;
    // With count 100, a request of 10 starts at 89 and reads 11 records. A request of -5 gives
    // 104, so the loop reads nothing; the min caps large values at INT_MAX.
    if (requested >= count - 1) return 0;
    return static_cast<int>(std::min<long long>(count - requested - 1, INT_MAX));
}

std::array<std::uint8_t, 3> ArchiveRequestPdu(ArchiveKind kind, int index)
{
    // Only the index's low 16 bits are sent, which covers every store slot.
    return { ArchiveFunctionCode(kind), static_cast<std::uint8_t>((index >> 8) & 0xFF),
        static_cast<std::uint8_t>(index & 0xFF) };
}

Task<ArchiveReadOutcome> ReadArchive(
    Exchange& exchange, ArchiveStore& store, const ArchiveReadRequest& request, ArchiveReadingReport& report)
{
    ArchiveReadOutcome outcome;
    // Blanks around, a sign, decimal or "0x"/"$" hexadecimal, as the toolkit's conversion reads an edit.
    const std::optional<int> requested = StrToInt(request.requestedText);
    // Returns with end NotANumber before readingStarted, so the controls are never disabled.
    if (!requested) {
        report.message(QStringLiteral("Ошибка ввода числа записей!"));
        co_return outcome;
    }

    // Counts come from a 16-bit register; every index below one has its slot.
    const int count = std::clamp(request.recordCount, 0, ArchiveStore::kSlots);
    outcome.startIndex = ArchiveStartIndex(count, *requested);
    // The max keeps recordsWanted at zero when a negative request puts the start above the count.
    outcome.recordsWanted = std::max(0, count - outcome.startIndex);
    outcome.end = ArchiveReadEnd::Completed;
    report.readingStarted();
    report.progress(0, outcome.recordsWanted);

    for (int index = outcome.startIndex; index < count; ++index) {
        const RecordRead read
            = co_await ReadArchiveRecord(exchange, request.kind, index, count, request.delayMs, report);
        // The first record not read stops the reading, so the records stored stay one unbroken run
        // from startIndex.
        if (read.end != RecordReadEnd::Read) {
            outcome.end = EndOf(read.end);
            outcome.failure = read.failure;
            break;
        }
        // The reader never asks past the store, so the slot is there.
        store.put(index, DecodeArchiveRecord(read.bytes));
        ++outcome.recordsRead;
        report.progress(outcome.recordsRead, outcome.recordsWanted);
    }

    // The status and readingEnded follow readingStarted on every path out of the loop, including
    // an abort or a failure.
    report.status(QStringLiteral("Чтение архива закончено"));
    report.readingEnded();
    co_return outcome;
}
