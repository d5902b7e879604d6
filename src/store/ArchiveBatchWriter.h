// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/StoreConnection.h"
#include "store/StoreValues.h"

#include <QSqlQuery>
#include <QTimeZone>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

// Writes one batch of archive records inside the caller's transaction. The
// records go in the order of their times, many to a statement: each insert
// that finds its time taken is then told apart as the same record or a
// conflict by the bytes stored for that time.
class ArchiveBatchWriter {
public:
    // `zone`: the zone of the meter's clock, in which the records' times name instants.
    ArchiveBatchWriter(StoreConnection& connection, const ArchiveBatch& batch, const QTimeZone& zone);
    ~ArchiveBatchWriter();

    // Writes everything; the counts are those of this attempt alone.
    StoreError write();
    const ArchiveWriteCounts& counts() const { return counts_; }

private:
    class InsertTexts;
    struct Keyed {
        std::optional<ArchiveRecordTime> time;
        QString timeText;
        QString startText; // the instant the time names, with its offset
        QString dateText; // the local date: the day, or the month's first day
        ArchiveRecord record;
        const ArchiveRecordBytes* bytes = nullptr;
    };

    StoreError writeChunk(const Keyed* first, std::size_t count);
    StoreError settleTaken(const std::vector<const Keyed*>& taken);
    StoreError writeAnomaly(const QString& reason, const Keyed& keyed);
    void bindRecord(QSqlQuery& insert, int& position, const Keyed& keyed) const;

    StoreConnection& sql_;
    const ArchiveBatch& batch_;
    std::vector<Keyed> ordered_; // good times first, in time order; impossible ones after
    QVariant meter_;
    QVariant kind_;
    QVariant forwardDecimals_;
    QVariant reverseDecimals_;
    QVariant run_;
    QVariant storedAt_;
    std::unique_ptr<InsertTexts> texts_;
    ArchiveWriteCounts counts_;
};
