// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/StoredArchiveWalk.h"

#include "store/IncrementalReading.h"

namespace {

// The reading's verdict on each record, from the store's answer where it can
// stop the reading: a store that failed takes no more records, and its
// failure ends the turn. A record that cannot stop it is taken unasked.
struct StoreWalk {
    StoreTurn& turn;
    IncrementalReading& reading;
    ArchiveKind kind;
    int lowestIndex;

    Task<bool> take(int index, ArchiveRecordBytes bytes)
    {
        RecordPresence presence = RecordPresence::Absent;
        if (reading.mayStopAt(bytes)) {
            const StoreResult<RecordPresence> answer = co_await turn.presence(kind, bytes);
            if (!answer.ok()) co_return false;
            presence = *answer.value;
        }
        if (!reading.take(bytes, presence)) co_return false;
        if (index == lowestIndex) reading.reachedLowestWanted();
        co_return true;
    }
};

} // namespace

Task<StoredWalkOutcome> WalkArchiveIntoStore(
    Exchange& exchange, StoreTurn& turn, const StoredWalkRequest& request, ArchiveReadingReport& report)
{
    StoredWalkOutcome outcome;
    const ArchiveKind kind = request.walk.kind;
    // A store that cannot take the meter cannot take its records: nothing is asked for.
    const StoreResult<std::optional<ArchiveRecordTime>> mark = co_await turn.completeThrough(kind);
    if (!mark.ok()) {
        outcome.storeRefused = true;
        outcome.stored = StoreResult<ArchiveWriteCounts>::failed(mark.error);
        co_return outcome;
    }

    IncrementalReading reading(kind, *mark.value, request.full);
    StoreWalk taker { turn, reading, kind, request.walk.lowestIndex };
    outcome.walked = co_await ReadArchiveNewestFirst(exchange, request.walk, report,
        [&taker](int index, const ArchiveRecordBytes& bytes) { return taker.take(index, bytes); });

    // What was read is kept whatever the end of the reading.
    const ArchiveBatch batch
        = reading.batch(MeterId {}, request.forwardDecimals, request.reverseDecimals, {}, outcome.records);
    outcome.stored = co_await turn.storeArchiveRecords(batch);
    outcome.stoppedAt = reading.stoppedAt();
    co_return outcome;
}

Task<std::vector<ArchiveRecordBytes>> StoredWalkReportRecords(
    StoreTurn& turn, ArchiveKind kind, const StoredWalkOutcome& outcome)
{
    std::vector<ArchiveRecordBytes> records = outcome.records;
    if (outcome.stoppedAt) {
        records.insert(records.begin(), *outcome.stoppedAt);
        co_return records;
    }
    if (records.empty()) co_return records;
    const auto oldest = ArchiveTimeOf(kind, DecodeArchiveRecord(records.front()));
    if (!oldest) co_return records;
    const auto before = co_await turn.recordBefore(kind, *oldest);
    if (before.ok() && *before.value) records.insert(records.begin(), (*before.value)->bytes);
    co_return records;
}

Task<StoreResult<ArchiveWriteCounts>> StoreArchiveRun(StoreTurn& turn, ArchiveKind kind,
    std::vector<ArchiveRecordBytes> oldestFirst, bool reachedLowestWanted, std::uint16_t forwardDecimals,
    std::uint16_t reverseDecimals)
{
    // Read whole from its lowest index up: as a full walk down to that index would have read it.
    IncrementalReading reading(kind, std::nullopt, true);
    for (auto record = oldestFirst.rbegin(); record != oldestFirst.rend(); ++record)
        reading.take(*record, RecordPresence::Absent);
    if (reachedLowestWanted) reading.reachedLowestWanted();
    std::vector<ArchiveRecordBytes> storage;
    const ArchiveBatch batch = reading.batch(MeterId {}, forwardDecimals, reverseDecimals, {}, storage);
    co_return co_await turn.storeArchiveRecords(batch);
}
