// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/StoreValues.h"

#include <optional>
#include <vector>

// One archive reading into the store, going down from the newest index: what
// was read, where it may stop, and the batch to store. It holds no I/O: the
// reader asks the instrument for each record and the store for its presence.
//
// The reading stops at the first record that is stored (among the records,
// or kept aside as a conflict) at or before the store's mark, completeThrough:
// below the mark nothing is missing. A record that conflicts with a stored one
// and was never seen (the instrument's clock went back) is read and kept aside. Stored records above the mark were left
// by a reading that stopped midway; the reading goes on past them into the
// gap below. Without a mark it reads down to the first record (or to --count).
//
// The reader's loop, for indexes from the newest down to the lowest wanted:
//   reading.take(bytes of the index, store.presence(meter, kind, bytes)) false: stop;
//   (the store asked only when reading.mayStopAt(bytes));
//   after the lowest wanted index: reading.reachedLowestWanted();
// then store.storeArchiveRecords(reading.batch(...)), whether the reading ended
// well, failed or was stopped: what was read is stored either way.
class IncrementalReading {
public:
    // `full`: read the whole archive again whatever is stored (--full).
    IncrementalReading(ArchiveKind kind, std::optional<ArchiveRecordTime> completeThrough, bool full = false);

    // Whether the record's presence can stop the reading: only a record at or
    // before the mark can, and none with --full. Any other is taken whatever
    // its presence, so the store need not be asked about it.
    bool mayStopAt(const ArchiveRecordBytes& bytes) const;
    // The record of the next index down and its presence in the store. False
    // when the reading stops at it: it is then not one of the records read.
    bool take(const ArchiveRecordBytes& bytes, RecordPresence presence);
    // The last index read was the lowest this reading was to read: the
    // archive's first record (index 0), or the bound of --count. What lies
    // below a --count bound is left out by the operator's choice, so such a
    // reading also raises the mark; --full reads below it again.
    void reachedLowestWanted() { reachedLowest_ = true; }

    // The records read, oldest first, as they stand in the archive.
    std::vector<ArchiveRecordBytes> recordsOldestFirst() const;
    // The stored record the reading stopped at: the report's first record, before those read.
    const std::optional<ArchiveRecordBytes>& stoppedAt() const { return stoppedAt_; }
    // True when nothing below the records read is missing from the store.
    bool leftNoGap() const { return stoppedAt_.has_value() || reachedLowest_; }

    // The batch of the records read, raising the store's mark when the reading left no gap.
    ArchiveBatch batch(MeterId meter, std::uint16_t forwardDecimals, std::uint16_t reverseDecimals,
        std::optional<RunId> run, std::vector<ArchiveRecordBytes>& storage) const;

private:
    ArchiveKind kind_;
    std::optional<ArchiveRecordTime> mark_;
    bool full_;
    bool reachedLowest_ = false;
    std::vector<ArchiveRecordBytes> newestFirst_;
    std::optional<ArchiveRecordBytes> stoppedAt_;
};
