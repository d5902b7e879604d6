// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/MeterOutcome.h"
#include "cli/ReadOptions.h"
#include "store/StoreThread.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

struct StoreTurnRecord;

// One meter's turn in the store: its reading run, the meter once its serial
// number is known, and the first failure of the store on the way. The work
// goes to the store's thread as values, in order: the readings are written
// without anyone waiting for them, and the archive reading's questions are
// awaited between its exchanges. Every step after a failure is skipped: the
// run's end says what went wrong.
class StoreTurn {
public:
    StoreTurn(StoreThread& store, const ReadRequest& request, const MeterTarget& meter);
    ~StoreTurn();
    StoreTurn(const StoreTurn&) = delete;
    StoreTurn& operator=(const StoreTurn&) = delete;

    // The meter of this serial number, known from its current data: it joins
    // the run, and the current data read with it is kept.
    void identify(const CurrentData& data, const QDateTime& readAt);
    void keepClock(const ClockData& clock, const QDateTime& computerTime);
    void keepConfig(const ConfigReading& reading, const QDateTime& readAt);

    // The archive's questions of the meter identified. Each fails with the
    // store's first failure once there is one, which the run's end then tells.
    Task<StoreResult<std::optional<ArchiveRecordTime>>> completeThrough(ArchiveKind kind);
    Task<StoreResult<RecordPresence>> presence(ArchiveKind kind, const ArchiveRecordBytes& bytes);
    Task<StoreResult<std::optional<StoredArchiveRecord>>> recordBefore(ArchiveKind kind, const ArchiveRecordTime& time);
    // Stores the batch as the meter's and the run's (whatever meter and run it
    // names); its records go to the store's thread as a copy.
    Task<StoreResult<ArchiveWriteCounts>> storeArchiveRecords(const ArchiveBatch& batch);

    // Ends the run with the meter's outcome, after every write of the turn. A
    // failure of the store turns an outcome that would have been a success
    // into a failed write naming the store.
    Task<void> finish(MeterOutcome& outcome);

private:
    // What the store answers when its thread ended without answering.
    StoreError gone() const;

    StoreThread& store_;
    std::shared_ptr<StoreTurnRecord> record_; // used on the store's thread only
};

// The store of a mirat-read run, opened once; each meter's turn begins here.
class StoreSession {
public:
    StoreSession(StoreThread& store, const ReadRequest& request);

    std::unique_ptr<StoreTurn> beginTurn(const MeterTarget& meter);

private:
    StoreThread& store_;
    ReadRequest request_;
};
