// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/ArchiveNewestFirst.h"

#include "archive/ArchiveRecordReading.h"
#include "archive/ArchiveStore.h"

#include <algorithm>

Task<ArchiveWalkOutcome> ReadArchiveNewestFirst(
    Exchange& exchange, const ArchiveWalkRequest& request, ArchiveReadingReport& report, ArchiveRecordTaker take)
{
    ArchiveWalkOutcome outcome;
    // Counts come from a 16-bit register; an index travels as 16 bits.
    const int count = std::clamp(request.recordCount, 0, ArchiveStore::kSlots);
    // The lowest index is clamped below count; for example, a count of 100 with a lowestIndex of
    // 150 reads only index 99, and a count of 0 runs no iterations.
    const int lowest = std::clamp(request.lowestIndex, 0, std::max(0, count - 1));
    // The number of records from count - 1 down to lowest, used as the progress total.
    const int wanted = count - lowest;
    report.readingStarted();
    report.progress(0, wanted);

    for (int index = count - 1; index >= lowest; --index) {
        const RecordRead read
            = co_await ReadArchiveRecord(exchange, request.kind, index, count, request.delayMs, report);
        // Any end other than Read stops the walk; Aborted and Interrupted keep their meaning and
        // every other end becomes Failed.
        if (read.end != RecordReadEnd::Read) {
            outcome.failure = read.failure;
            switch (read.end) {
            case RecordReadEnd::Aborted:
                outcome.end = ArchiveReadEnd::Aborted;
                break;
            case RecordReadEnd::Interrupted:
                outcome.end = ArchiveReadEnd::Interrupted;
                break;
            default:
                outcome.end = ArchiveReadEnd::Failed;
                break;
            }
            break;
        }
        // Counted before the taker's answer, so a refused record counts as an exchange but not as
        // taken.
        ++outcome.exchanges;
        const bool taken = co_await take(index, read.bytes);
        if (!taken) {
            outcome.stoppedByCaller = true;
            break;
        }
        ++outcome.recordsTaken;
        report.progress(outcome.recordsTaken, wanted);
    }

    // Every way out of the loop reaches here, so the status and readingEnded are sent after a
    // failure or a caller's stop as well.
    report.status(QStringLiteral("Чтение архива закончено"));
    report.readingEnded();
    co_return outcome;
}
