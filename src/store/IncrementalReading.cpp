// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/IncrementalReading.h"

IncrementalReading::IncrementalReading(ArchiveKind kind, std::optional<ArchiveRecordTime> completeThrough, bool full)
    : kind_(kind)
    , mark_(completeThrough)
    , full_(full)
{
}

bool IncrementalReading::mayStopAt(const ArchiveRecordBytes& bytes) const
{
    // With --full or with no mark stored, no record can stop the reading, and it goes down to the
    // lowest index wanted.
    if (full_ || !mark_) return false;
    const auto time = ArchiveTimeOf(kind_, DecodeArchiveRecord(bytes));
    // A record whose time fields are not a time of this kind never stops the reading.
    return time && *time <= *mark_;
}

bool IncrementalReading::take(const ArchiveRecordBytes& bytes, RecordPresence presence)
{
    // A new conflict is read and kept aside; one kept aside before counts as stored.
    const bool stored = presence == RecordPresence::Same || presence == RecordPresence::KeptAside;
    // A stored record at or before the mark stops the reading and is kept apart from the records
    // read.
    if (stored && mayStopAt(bytes)) {
        stoppedAt_ = bytes;
        return false;
    }
    newestFirst_.push_back(bytes);
    return true;
}

std::vector<ArchiveRecordBytes> IncrementalReading::recordsOldestFirst() const
{
    // The records were taken from the newest index downwards, so they are reversed here.
    return { newestFirst_.rbegin(), newestFirst_.rend() };
}

ArchiveBatch IncrementalReading::batch(MeterId meter, std::uint16_t forwardDecimals, std::uint16_t reverseDecimals,
    std::optional<RunId> run, std::vector<ArchiveRecordBytes>& storage) const
{
    // The records are put in the caller's storage, and batch.records is then set from it.
    storage = recordsOldestFirst();
    ArchiveBatch batch;
    batch.meter = meter;
    batch.kind = kind_;
    batch.forwardDecimals = forwardDecimals;
    batch.reverseDecimals = reverseDecimals;
    batch.records = storage;
    batch.run = run;
    // When a gap is left, completeThrough stays empty and the store's mark is not raised.
    if (!leftNoGap()) return batch;
    // The newest time read; a reading that read nothing new leaves the mark where it is.
    for (const ArchiveRecordBytes& bytes : newestFirst_) {
        const auto time = ArchiveTimeOf(kind_, DecodeArchiveRecord(bytes));
        // This takes the latest time of any record read, whichever index holds it.
        if (time && (!batch.completeThrough || *batch.completeThrough < *time)) batch.completeThrough = time;
    }
    return batch;
}
