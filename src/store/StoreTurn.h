// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/StoreThread.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <memory>
#include <optional>

struct StoreTurnRecord;

// Whose turn it is: the reading run's operation and the meter as the reader knows it.
struct StoreTurnStart {
    RunOperation operation = RunOperation::Current;
    std::optional<ArchiveKind> archive; // for RunOperation::Archive
    QString targetName; // a --targets name; empty for a meter read on its own
    QString link; // how the meter is reached, as the run records it
    QTimeZone zone; // the zone the meter's clock keeps; invalid: the computer's
    std::optional<MeterTags> tags; // given: they replace the meter's; none keeps what the store has
};

// How a turn's reading ended, as the reader tells it, and as the run ends.
struct TurnEnd {
    RunOutcome outcome = RunOutcome::Read;
    QString message; // the reader's own text; empty when it has none
    QString outcomeText; // the outcome in words: the run's message when a failed reading gave no text
    int recordsRead = 0; // archive records read from the instrument
    // Set by finish(): the store's first failure in the turn; the outcome and message then say so.
    std::optional<StoreError> storeFailure;
};

// One meter's turn in the store: its reading run, the meter once its serial
// number is known, and the first failure of the store on the way. The work
// goes to the store's thread as values, in order: the readings are written
// without anyone waiting for them, and the archive reading's questions are
// awaited between its exchanges. Every step after a failure is skipped: the
// run's end says what went wrong.
class StoreTurn {
public:
    StoreTurn(StoreThread& store, const StoreTurnStart& start);
    ~StoreTurn();
    StoreTurn(const StoreTurn&) = delete;
    StoreTurn& operator=(const StoreTurn&) = delete;

    // The meter of this serial number, known from its current data: it joins
    // the run, and the current data read with it is kept.
    void identify(const CurrentData& data, const QDateTime& readAt);
    // The meter of this serial number, known from current data read and kept
    // earlier (the window's, read before on this connection): it joins the run.
    void identifyKnown(std::uint16_t serialNumber, const QDateTime& seenAt);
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

    // Ends the run after every write of the turn. A failure of the store turns
    // an outcome other than Stopped into WriteFailed, its text leading the message.
    Task<TurnEnd> finish(TurnEnd told);

private:
    // What the store answers when its thread ended without answering.
    StoreError gone() const;

    StoreThread& store_;
    std::shared_ptr<StoreTurnRecord> record_; // used on the store's thread only
};
