// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/MeterStore.h"

#include "store/ArchiveBatchWriter.h"
#include "store/SqlValues.h"
#include "store/StoreConnection.h"
#include "store/StoreTimes.h"

#include <QSqlQuery>

#include <algorithm>

namespace {

// The bytes already stored for one meter, archive kind and record time; presence compares them
// with the offered bytes.
const QString kStoredBytes
    = QStringLiteral("SELECT record_bytes FROM archive_records WHERE meter_id = ? AND kind = ? AND record_time = ?");

// Checks whether exactly these offered bytes were already set aside as an anomaly for this meter
// and kind, which lets presence tell a repeated conflict from a new one.
const QString kKeptAside
    = QStringLiteral("SELECT 1 FROM archive_anomalies WHERE meter_id = ? AND kind = ? AND record_bytes = ?");

// Adds one batch's counts to a reading run's totals, so several batches of the same run accumulate
// rather than overwrite each other.
const QString kCountOnRun = QStringLiteral(
    "UPDATE reading_runs SET records_stored = records_stored + ?, records_unchanged = records_unchanged + ?,"
    " conflicts = conflicts + ?, bad_records = bad_records + ? WHERE id = ?");

// The mark only ever rises: a slower writer finishing later cannot lower it.
const QString kRaiseMark = QStringLiteral(
    "INSERT INTO archive_progress (meter_id, kind, complete_through, updated_at) VALUES (?, ?, ?, ?)"
    " ON CONFLICT (meter_id, kind) DO UPDATE SET complete_through = excluded.complete_through,"
    " updated_at = excluded.updated_at WHERE archive_progress.complete_through < excluded.complete_through");

// RecordFromRow reads these columns by index: 0 is the time text, 1 and 2 the decimals, 3 the
// bytes and 4 the start instant. Reordering them here means changing the indices there.
const QString kRecordColumns
    = QStringLiteral("record_time, forward_decimals, reverse_decimals, record_bytes, record_start");

// Copies at most the fixed record size: shorter input leaves the rest of the value-initialised
// array zero, and longer input is cut off. RecordFromRow checks the length first, so there the
// copy is exact.
ArchiveRecordBytes StoredRecordBytes(const QByteArray& bytes)
{
    ArchiveRecordBytes record {};
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), record.size()), record.begin());
    return record;
}

// A stored record from a row of kRecordColumns, its instant shown in the meter's zone.
std::optional<StoredArchiveRecord> RecordFromRow(ArchiveKind kind, const QTimeZone& zone, const QSqlQuery& query)
{
    // A row is accepted only if its bytes have the fixed length and decode to a time whose ISO
    // text equals the stored record_time. Any mismatch yields nullopt, which readRecords reports
    // as damage.
    const QByteArray bytes = query.value(3).toByteArray();
    if (bytes.size() != static_cast<qsizetype>(kArchiveRecordBytes)) return std::nullopt;
    StoredArchiveRecord stored;
    stored.bytes = StoredRecordBytes(bytes);
    stored.record = DecodeArchiveRecord(stored.bytes);
    const auto time = ArchiveTimeOf(kind, stored.record);
    if (!time || time->isoText() != query.value(0).toString()) return std::nullopt;
    stored.time = *time;
    stored.forwardDecimals = query.value(1).toInt();
    stored.reverseDecimals = query.value(2).toInt();
    // A missing or unreadable record_start falls back to the start computed from the record time
    // in the meter's zone.
    const QDateTime start = StoreTimes::InstantFromColumn(query.value(4));
    stored.start = start.isValid() ? start.toTimeZone(zone) : StoreTimes::RecordStart(*time, zone);
    return stored;
}

} // namespace

// Classifies offered bytes against the store without writing anything. It returns BadTime when no
// time decodes from them, Absent when nothing is stored at that time, and Same when the stored
// bytes equal them. It returns KeptAside when the differing bytes are already logged as an
// anomaly, and Different otherwise.
StoreResult<RecordPresence> MeterStore::presence(MeterId meter, ArchiveKind kind, const ArchiveRecordBytes& bytes)
{
    const auto time = ArchiveTimeOf(kind, DecodeArchiveRecord(bytes));
    if (!time) return { RecordPresence::BadTime, {} };
    QSqlQuery* query = nullptr;
    if (StoreError error
        = connection_->run(kStoredBytes, { meter.value, ArchiveKindName(kind), time->isoText() }, query);
        Failed(error))
        return StoreResult<RecordPresence>::failed(error);
    // The same converted value serves both the comparison with the stored bytes and the anomaly
    // lookup, so the two checks agree on what was offered.
    const QByteArray offered = SqlValues::Bytes(bytes).toByteArray();
    const bool found = query->next();
    const QByteArray stored = found ? query->value(0).toByteArray() : QByteArray();
    // The first query is finished before a second statement is run on the connection.
    query->finish();
    if (!found) return { RecordPresence::Absent, {} };
    if (stored == offered) return { RecordPresence::Same, {} };
    if (StoreError error = connection_->run(kKeptAside, { meter.value, ArchiveKindName(kind), offered }, query);
        Failed(error))
        return StoreResult<RecordPresence>::failed(error);
    const bool aside = query->next();
    query->finish();
    return { aside ? RecordPresence::KeptAside : RecordPresence::Different, {} };
}

// Writes the batch, raises the completion mark and adds the counts to the run, all in one write
// transaction, so a failure at any step keeps none of them. The counts returned are read from the
// writer after the transaction succeeds.
StoreResult<ArchiveWriteCounts> MeterStore::storeArchiveRecords(const ArchiveBatch& batch)
{
    // The writer lives outside the lambda, so its counts stay readable once the transaction has
    // ended.
    ArchiveBatchWriter writer(*connection_, batch, zoneOf(batch.meter));
    const StoreError error = connection_->inWriteTransaction([&]() -> StoreError {
        if (StoreError failure = writer.write(); Failed(failure)) return failure;
        // A batch without completeThrough stores its records but leaves the mark where it was.
        if (batch.completeThrough) {
            if (StoreError failure = connection_->run(kRaiseMark,
                    { batch.meter.value, ArchiveKindName(batch.kind), batch.completeThrough->isoText(),
                        SqlValues::UtcText(QDateTime::currentDateTimeUtc()) });
                Failed(failure))
                return failure;
        }
        // With no run to update, a default StoreError ends the transaction here.
        if (!batch.run) return {};
        const ArchiveWriteCounts& counts = writer.counts();
        return connection_->run(
            kCountOnRun, { counts.inserted, counts.unchanged, counts.conflicts, counts.bad, batch.run->value });
    });
    if (Failed(error)) return StoreResult<ArchiveWriteCounts>::failed(error);
    return { writer.counts(), {} };
}

// Reads the mark kept by kRaiseMark. No row or empty text gives an empty optional, while text that
// does not parse as a time of this kind is reported as Damaged rather than ignored.
StoreResult<std::optional<ArchiveRecordTime>> MeterStore::completeThrough(MeterId meter, ArchiveKind kind)
{
    using Result = StoreResult<std::optional<ArchiveRecordTime>>;
    QSqlQuery* query = nullptr;
    if (StoreError error = connection_->run(
            QStringLiteral("SELECT complete_through FROM archive_progress WHERE meter_id = ? AND kind = ?"),
            { meter.value, ArchiveKindName(kind) }, query);
        Failed(error))
        return Result::failed(error);
    const QString text = query->next() ? query->value(0).toString() : QString();
    query->finish();
    if (text.isEmpty()) return { std::optional<ArchiveRecordTime>(), {} };
    const auto time = ArchiveTimeFromIsoText(kind, text);
    if (!time) return Result::failed(connection_->problem(StoreProblem::Damaged, text));
    return { time, {} };
}

// Relies on record_time text sorting in time order. Returns an empty optional when the meter has
// no record of this kind.
StoreResult<std::optional<StoredArchiveRecord>> MeterStore::newestRecord(MeterId meter, ArchiveKind kind)
{
    const QString text = QStringLiteral("SELECT %1 FROM archive_records WHERE meter_id = ? AND kind = ?"
                                        " ORDER BY record_time DESC LIMIT 1")
                             .arg(kRecordColumns);
    auto found = readRecords(meter, kind, text, { meter.value, ArchiveKindName(kind) });
    if (!found.ok()) return StoreResult<std::optional<StoredArchiveRecord>>::failed(found.error);
    return { found.value->empty() ? std::nullopt : std::optional(found.value->front()), {} };
}

// The nearest record strictly earlier than the given time; a record at exactly that time is not
// returned.
StoreResult<std::optional<StoredArchiveRecord>> MeterStore::recordBefore(
    MeterId meter, ArchiveKind kind, const ArchiveRecordTime& time)
{
    const QString text = QStringLiteral("SELECT %1 FROM archive_records WHERE meter_id = ? AND kind = ?"
                                        " AND record_time < ? ORDER BY record_time DESC LIMIT 1")
                             .arg(kRecordColumns);
    auto found = readRecords(meter, kind, text, { meter.value, ArchiveKindName(kind), time.isoText() });
    if (!found.ok()) return StoreResult<std::optional<StoredArchiveRecord>>::failed(found.error);
    return { found.value->empty() ? std::nullopt : std::optional(found.value->front()), {} };
}

// Both dates are inclusive: records run from the first time of the from date up to, but not
// including, the first time of the day after the to date.
StoreResult<std::vector<StoredArchiveRecord>> MeterStore::records(
    MeterId meter, ArchiveKind kind, const DateRange& dates)
{
    // Open ends become bounds no record time reaches, so one statement serves every range.
    const QString from = dates.from ? FirstTimeTextFrom(kind, *dates.from) : QStringLiteral("0");
    // With to set to 5 March, the upper key is the first time of 6 March, so the whole of 5 March
    // passes the strict comparison below.
    const QString until = dates.to ? FirstTimeTextFrom(kind, dates.to->addDays(1)) : QStringLiteral("A");
    const QString text = QStringLiteral("SELECT %1 FROM archive_records WHERE meter_id = ? AND kind = ?"
                                        " AND record_time >= ? AND record_time < ? ORDER BY record_time")
                             .arg(kRecordColumns);
    return readRecords(meter, kind, text, { meter.value, ArchiveKindName(kind), from, until });
}

// Returns the records in the half-open range from `from` up to `until`. When until is given and
// the range is not empty, it also appends the first record at or after until as the closing record
// of the last interval.
StoreResult<std::vector<StoredArchiveRecord>> MeterStore::periodRecords(
    MeterId meter, ArchiveKind kind, const std::optional<QDateTime>& from, const std::optional<QDateTime>& until)
{
    using Result = StoreResult<std::vector<StoredArchiveRecord>>;
    const QString fromKey = from ? FirstTimeTextAt(kind, from->date(), from->time()) : QStringLiteral("0");
    const QString untilKey = until ? FirstTimeTextAt(kind, until->date(), until->time()) : QStringLiteral("A");
    auto within = readRecords(meter, kind,
        QStringLiteral("SELECT %1 FROM archive_records WHERE meter_id = ? AND kind = ?"
                       " AND record_time >= ? AND record_time < ? ORDER BY record_time")
            .arg(kRecordColumns),
        { meter.value, ArchiveKindName(kind), fromKey, untilKey });
    // Without until the range runs to the end of the archive and there is no closing record to
    // look for; a failure is passed on unchanged.
    if (!within.ok() || !until) return within;
    const auto closing = readRecords(meter, kind,
        QStringLiteral("SELECT %1 FROM archive_records WHERE meter_id = ? AND kind = ?"
                       " AND record_time >= ? ORDER BY record_time LIMIT 1")
            .arg(kRecordColumns),
        { meter.value, ArchiveKindName(kind), untilKey });
    if (!closing.ok()) return Result::failed(closing.error);
    // A period holding no record of its own has no interval: the closing record starts the next period's.
    if (!within.value->empty()) within.value->insert(within.value->end(), closing.value->begin(), closing.value->end());
    return within;
}

// Runs one statement selecting kRecordColumns and turns each row into a record in the meter's
// zone. The first row whose bytes disagree with its time ends the read with a Damaged error naming
// that row's time, and none of the rows read so far are returned.
StoreResult<std::vector<StoredArchiveRecord>> MeterStore::readRecords(
    MeterId meter, ArchiveKind kind, const QString& text, std::initializer_list<QVariant> values)
{
    using Result = StoreResult<std::vector<StoredArchiveRecord>>;
    const QTimeZone zone = zoneOf(meter);
    QSqlQuery* query = nullptr;
    if (StoreError error = connection_->run(text, values, query); Failed(error)) return Result::failed(error);
    std::vector<StoredArchiveRecord> found;
    while (query->next()) {
        auto stored = RecordFromRow(kind, zone, *query);
        if (!stored) {
            // The time is taken from the row before finish() releases the query.
            const QString time = query->value(0).toString();
            query->finish();
            return Result::failed(connection_->problem(
                StoreProblem::Damaged, QStringLiteral("запись за %1 не совпадает со своими байтами").arg(time)));
        }
        found.push_back(*stored);
    }
    query->finish();
    return { std::move(found), {} };
}
