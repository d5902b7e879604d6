// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveKind.h"
#include "archive/ArchiveRecord.h"
#include "store/ArchiveRecordTime.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

// The 40 bytes of one archive record as the instrument sent them.
using ArchiveRecordBytes = std::array<std::uint8_t, kArchiveRecordBytes>;

// A meter's free "key=value" labels from its --targets line ("site" -> "north"), by key.
using MeterTags = std::map<QString, QString>;

struct MeterId {
    qint64 value = 0;
    auto operator<=>(const MeterId&) const = default;
};

struct RunId {
    qint64 value = 0;
    auto operator<=>(const RunId&) const = default;
};

// A meter is known by its serial number; the name is the --targets name it
// was last read under (empty when it never had one).
struct MeterInfo {
    MeterId id;
    std::uint16_t serialNumber = 0;
    QString name;
    QDateTime firstSeen; // UTC
    QDateTime lastSeen;
    QTimeZone zone; // the zone its clock keeps
    MeterTags tags; // as its --targets line gave them last
};

// One stored archive record: where it stands, its bytes, and what they say.
struct StoredArchiveRecord {
    ArchiveRecordTime time;
    QDateTime start; // the instant `time` names, in the meter's zone
    ArchiveRecordBytes bytes {};
    ArchiveRecord record; // decoded from `bytes`
    int forwardDecimals = 2; // 0, 1 or 2, as the current data said when it was read
    int reverseDecimals = 2;
};

// Archive records of one meter and kind as read, oldest first, with the
// decimal selectors of the current data read before them.
struct ArchiveBatch {
    MeterId meter;
    ArchiveKind kind = ArchiveKind::Hourly;
    std::uint16_t forwardDecimals = 2; // selectors as the current data gives them
    std::uint16_t reverseDecimals = 2;
    std::span<const ArchiveRecordBytes> records;
    std::optional<RunId> run; // counts go to this run in the same transaction
    // Set when the reading that gave these records left no gap behind it: it
    // went down until it met a record stored at or before the store's mark
    // (MeterStore::completeThrough), or reached the archive's first record.
    // The mark then rises to this time (the newest record read) with the batch.
    std::optional<ArchiveRecordTime> completeThrough;
};

// A record whose time is already stored with other bytes; the stored one stays.
struct ArchiveConflict {
    ArchiveRecordTime time;
    ArchiveRecordBytes stored {};
    ArchiveRecordBytes offered {};
};

// What storing a batch did, record by record.
struct ArchiveWriteCounts {
    int inserted = 0; // new records
    int unchanged = 0; // the same record was stored already
    int conflicts = 0; // a different record with the same time was stored already
    int bad = 0; // impossible time fields: kept aside with their bytes
    std::vector<ArchiveConflict> conflictList;
    std::vector<ArchiveRecord> badList;
};

// Where a record stands before it is stored.
enum class RecordPresence {
    Absent, // no record of that time is stored
    Same, // these very bytes are stored for that time
    KeptAside, // another record is stored for that time, and these bytes were kept aside as a conflict
    Different, // another record is stored for that time and these bytes are new: a conflict if stored
    BadTime, // the time fields are impossible: it has no place to be found at
};

// Inclusive dates of the records' own times; an empty end is open.
struct DateRange {
    std::optional<QDate> from;
    std::optional<QDate> to;
};

enum class RunOperation { Current, Clock, Config, CommParams, Archive };

enum class RunOutcome {
    Running, // not ended yet, or the process ended without saying
    Read, // everything asked for was read and stored
    NotConnected, // the line, socket or modem could not be opened
    InstrumentFailed, // no answer or a wrong one
    WriteFailed, // a report, folder or the store could not be written
    Stopped, // the operator stopped it
};

struct RunStart {
    RunOperation operation = RunOperation::Current;
    std::optional<ArchiveKind> archive; // for RunOperation::Archive
    QString targetName; // the --targets name, empty for a single meter
    QString link; // how the meter is reached: "tcp:host:port", "serial:/dev/ttyUSB0"; empty when not told
    QDateTime startedAt;
};

struct RunEnd {
    RunOutcome outcome = RunOutcome::Read;
    QString message; // the operator's text of the outcome
    int recordsRead = 0; // archive records read from the instrument
    QDateTime endedAt;
};

struct RunRecord {
    RunId id;
    std::optional<MeterId> meter;
    QString targetName;
    QString host; // the computer that made the run
    RunOperation operation = RunOperation::Current;
    std::optional<ArchiveKind> archive;
    QDateTime startedAt;
    std::optional<QDateTime> endedAt;
    RunOutcome outcome = RunOutcome::Running;
    QString message;
    int recordsRead = 0;
    int recordsStored = 0;
    int recordsUnchanged = 0;
    int conflicts = 0;
    int badRecords = 0;
};

// The stored names of operations and outcomes ("archive-hourly", "not-connected").
QString RunOperationName(RunOperation operation, std::optional<ArchiveKind> archive);
QString RunOutcomeName(RunOutcome outcome);
