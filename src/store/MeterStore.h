// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/ClockCodec.h"
#include "instrument/ConfigData.h"
#include "instrument/CurrentData.h"
#include "store/StoreError.h"
#include "store/StoreLocation.h"
#include "store/StoreTimes.h"
#include "store/StoreValues.h"
#include "store/WatchedMeters.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QVariant>

#include <chrono>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class StoreConnection;

struct StoreOptions {
    // How long a write waits for a store that another program is writing, and
    // on PostgreSQL for a row another connection holds, before Locked.
    std::chrono::milliseconds lockWait { 10000 };
    // How long a PostgreSQL server is waited for when connecting.
    std::chrono::seconds connectTimeout { 10 };
    // Opened for reading only (export): the open does not check that the
    // store can be written. An older store is still brought up to date.
    bool readOnly = false;
};

// The database of meter data: meters, archive records, readings and reading
// runs, in an SQLite file or a PostgreSQL database. Several programs may write
// one store at once; every write is one transaction and uses bound values only.
//
// Each call finishes its work before it returns (bounded by the lock wait and,
// for PostgreSQL, by the server); the object belongs to the thread that opened it.
class MeterStore {
public:
    // Opens or creates the store and brings its tables up to date. A store of
    // a later version, a file of something else, a store that cannot be
    // written (unless options.readOnly) are refused and left untouched.
    static StoreResult<std::unique_ptr<MeterStore>> open(
        const StoreLocation& location, const StoreOptions& options = {});

    ~MeterStore();
    MeterStore(const MeterStore&) = delete;
    MeterStore& operator=(const MeterStore&) = delete;

    const StoreLocation& location() const { return location_; }

    // --- Meters ---
    // The meter of this serial number, added when new. A non-empty `name`
    // becomes its name; an empty one keeps the name it has. `zone` is the zone
    // its clock keeps: the instants of its readings and records are taken in it.
    // Given `tags` replace the meter's tags (an empty set drops them); none keeps them.
    StoreResult<MeterId> registerMeter(std::uint16_t serialNumber, const QString& name, const QDateTime& seenAt,
        const QTimeZone& zone = StoreTimes::ComputerZone(), const std::optional<MeterTags>& tags = std::nullopt);
    // "1234" finds the meter with serial number 1234; other text, or a number
    // no meter has as its serial, finds the meter last seen under that name.
    StoreResult<std::optional<MeterInfo>> findMeter(const QString& serialOrName);
    StoreResult<std::vector<MeterInfo>> meters();

    // --- Reading runs ---
    StoreResult<RunId> beginRun(const RunStart& start);
    StoreResult<Done> setRunMeter(RunId run, MeterId meter);
    StoreResult<Done> finishRun(RunId run, const RunEnd& end);
    StoreResult<RunRecord> run(RunId run);
    // The newest `limit` runs, newest first.
    StoreResult<std::vector<RunRecord>> recentRuns(int limit);

    // --- Archives ---
    // Whether this record is stored for its time (see RecordPresence).
    StoreResult<RecordPresence> presence(MeterId meter, ArchiveKind kind, const ArchiveRecordBytes& bytes);
    // Stores the batch in one transaction: all of it or, on a failure, none of it.
    StoreResult<ArchiveWriteCounts> storeArchiveRecords(const ArchiveBatch& batch);
    // The time up to which every record of the archive is stored: a reading
    // that goes down from the newest record may stop at a stored record of
    // this time or older, and only there. A reading stopped midway stores the
    // newest records without raising the mark, so the next one reads on past
    // them into the gap. Nothing before the first reading that went all the way.
    StoreResult<std::optional<ArchiveRecordTime>> completeThrough(MeterId meter, ArchiveKind kind);
    // The newest stored record of the meter and kind.
    StoreResult<std::optional<StoredArchiveRecord>> newestRecord(MeterId meter, ArchiveKind kind);
    // The newest stored record older than `time`.
    StoreResult<std::optional<StoredArchiveRecord>> recordBefore(
        MeterId meter, ArchiveKind kind, const ArchiveRecordTime& time);
    // The stored records of the dates, oldest first.
    StoreResult<std::vector<StoredArchiveRecord>> records(MeterId meter, ArchiveKind kind, const DateRange& dates);
    // The intervals of a period: the stored records whose times lie from `from`
    // on and before `until` (local times of the meter's clock; an empty end is
    // open), oldest first, then the first record at or after `until`, which
    // ends the period's last interval. Each interval between two consecutive
    // records so belongs to the one period its start lies in.
    StoreResult<std::vector<StoredArchiveRecord>> periodRecords(
        MeterId meter, ArchiveKind kind, const std::optional<QDateTime>& from, const std::optional<QDateTime>& until);

    // --- Watching ---
    // Every meter with its last successful reading and its archives' spans,
    // then the --targets names no run ever reached; for status and metrics.
    // Without `countArchives` the spans are left empty: counting them reads
    // every record's key, the rest is a look-up a meter.
    StoreResult<std::vector<WatchedMeter>> watchedMeters(bool countArchives = true);

    // --- Readings ---
    StoreResult<Done> storeCurrentReading(
        MeterId meter, std::optional<RunId> run, const QDateTime& readAt, const CurrentData& data);
    // The offset is the device's time, taken in the meter's zone, less the computer's clock.
    StoreResult<Done> storeClockReading(
        MeterId meter, std::optional<RunId> run, const ClockData& clock, const QDateTime& computerTime);
    StoreResult<Done> storeConfigReading(
        MeterId meter, std::optional<RunId> run, const QDateTime& readAt, const ConfigReading& reading);

private:
    explicit MeterStore(std::unique_ptr<StoreConnection> connection);
    StoreResult<std::vector<StoredArchiveRecord>> readRecords(
        MeterId meter, ArchiveKind kind, const QString& text, std::initializer_list<QVariant> values);
    // The zone the meter's clock keeps: as registered, else as stored, else the computer's.
    QTimeZone zoneOf(MeterId meter);

    StoreLocation location_;
    std::unique_ptr<StoreConnection> connection_;
    std::map<qint64, QTimeZone> zones_;
};
