#include "store/MeterStore.h"

#include "archive/ArchiveNumberText.h"
#include "store/SqlValues.h"
#include "store/StoreConnection.h"

#include <QSqlQuery>

#include <algorithm>

namespace {

const QString kInsertRecord = QStringLiteral(
    "INSERT INTO archive_records (meter_id, kind, record_time, year, month, day, hour,"
    " forward_total, reverse_total, forward_decimals, reverse_decimals, work_time, fault_code, agc_voltage_x100,"
    " failure_count, pressure, record_bytes, run_id, stored_at)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
    " ON CONFLICT (meter_id, kind, record_time) DO NOTHING");

const QString kInsertAnomaly = QStringLiteral(
    "INSERT INTO archive_anomalies (meter_id, kind, reason, record_time, year_byte, month_byte, day_byte, hour_byte,"
    " forward_total, reverse_total, forward_decimals, reverse_decimals, work_time, fault_code, agc_voltage_x100,"
    " failure_count, pressure, record_bytes, run_id, stored_at)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
    " ON CONFLICT (meter_id, kind, record_bytes) DO NOTHING");

const QString kStoredBytes
    = QStringLiteral("SELECT record_bytes FROM archive_records WHERE meter_id = ? AND kind = ? AND record_time = ?");

const QString kCountOnRun = QStringLiteral(
    "UPDATE reading_runs SET records_stored = records_stored + ?, records_unchanged = records_unchanged + ?,"
    " conflicts = conflicts + ?, bad_records = bad_records + ? WHERE id = ?");

const QString kRecordColumns = QStringLiteral("record_time, forward_decimals, reverse_decimals, record_bytes");

QVariant NullInt()
{
    return QVariant(QMetaType::fromType<int>());
}

QVariant RunValue(std::optional<RunId> run)
{
    return run ? QVariant(run->value) : QVariant(QMetaType::fromType<qint64>());
}

ArchiveRecordBytes ToRecordBytes(const QByteArray& bytes)
{
    ArchiveRecordBytes record {};
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), record.size()), record.begin());
    return record;
}

// A stored record from a row of kRecordColumns.
std::optional<StoredArchiveRecord> RecordFromRow(ArchiveKind kind, const QSqlQuery& query)
{
    const QByteArray bytes = query.value(3).toByteArray();
    if (bytes.size() != static_cast<qsizetype>(kArchiveRecordBytes)) return std::nullopt;
    StoredArchiveRecord stored;
    stored.bytes = ToRecordBytes(bytes);
    stored.record = DecodeArchiveRecord(stored.bytes);
    const auto time = ArchiveTimeOf(kind, stored.record);
    if (!time || time->isoText() != query.value(0).toString()) return std::nullopt;
    stored.time = *time;
    stored.forwardDecimals = query.value(1).toInt();
    stored.reverseDecimals = query.value(2).toInt();
    return stored;
}

struct BatchContext {
    const ArchiveBatch& batch;
    QVariant meter;
    QVariant kind;
    QVariant forwardDecimals;
    QVariant reverseDecimals;
    QVariant run;
    QVariant storedAt;
};

} // namespace

StoreResult<RecordPresence> MeterStore::presence(MeterId meter, ArchiveKind kind, const ArchiveRecordBytes& bytes)
{
    const auto time = ArchiveTimeOf(kind, DecodeArchiveRecord(bytes));
    if (!time) return { RecordPresence::BadTime, {} };
    QSqlQuery* query = nullptr;
    if (StoreError error
        = connection_->run(kStoredBytes, { meter.value, ArchiveKindName(kind), time->isoText() }, query);
        Failed(error))
        return StoreResult<RecordPresence>::failed(error);
    RecordPresence presence = RecordPresence::Absent;
    if (query->next())
        presence = query->value(0).toByteArray() == SqlValues::Bytes(bytes).toByteArray() ? RecordPresence::Same
                                                                                          : RecordPresence::Different;
    query->finish();
    return { presence, {} };
}

StoreResult<ArchiveWriteCounts> MeterStore::storeArchiveRecords(const ArchiveBatch& batch)
{
    const BatchContext context { batch, batch.meter.value, ArchiveKindName(batch.kind),
        TotalDecimals(batch.forwardDecimals), TotalDecimals(batch.reverseDecimals), RunValue(batch.run),
        SqlValues::UtcText(QDateTime::currentDateTimeUtc()) };
    ArchiveWriteCounts counts;
    StoreConnection& sql = *connection_;

    auto insertAnomaly = [&](const QString& reason, const QVariant& time, const ArchiveRecord& record,
                             const ArchiveRecordBytes& bytes) {
        return sql.run(kInsertAnomaly,
            { context.meter, context.kind, reason, time, record.Year, record.Month, record.Day, record.Hour,
                static_cast<qint64>(record.ForwardTotal), static_cast<qint64>(record.ReverseTotal),
                context.forwardDecimals, context.reverseDecimals, record.WorkTime, record.FaultCode, record.AgcVoltage,
                record.FailureCount, SqlValues::StoredFloat(record.Pressure), SqlValues::Bytes(bytes), context.run,
                context.storedAt });
    };

    auto storeOne = [&](const ArchiveRecordBytes& bytes) -> StoreError {
        const ArchiveRecord record = DecodeArchiveRecord(bytes);
        const auto time = ArchiveTimeOf(batch.kind, record);
        if (!time) {
            ++counts.bad;
            counts.badList.push_back(record);
            return insertAnomaly(QStringLiteral("bad_time"), QVariant(QMetaType::fromType<QString>()), record, bytes);
        }
        const QString timeText = time->isoText();
        QSqlQuery* insert = nullptr;
        if (StoreError error = sql.run(kInsertRecord,
                { context.meter, context.kind, timeText, time->year, time->month,
                    batch.kind == ArchiveKind::Monthly ? NullInt() : QVariant(time->day),
                    batch.kind == ArchiveKind::Hourly ? QVariant(time->hour) : NullInt(),
                    static_cast<qint64>(record.ForwardTotal), static_cast<qint64>(record.ReverseTotal),
                    context.forwardDecimals, context.reverseDecimals, record.WorkTime, record.FaultCode,
                    record.AgcVoltage, record.FailureCount, SqlValues::StoredFloat(record.Pressure),
                    SqlValues::Bytes(bytes), context.run, context.storedAt },
                insert);
            Failed(error))
            return error;
        const int added = insert->numRowsAffected();
        insert->finish();
        if (added == 1) {
            ++counts.inserted;
            return {};
        }
        QSqlQuery* stored = nullptr;
        if (StoreError error = sql.run(kStoredBytes, { context.meter, context.kind, timeText }, stored); Failed(error))
            return error;
        const QByteArray storedBytes = stored->next() ? stored->value(0).toByteArray() : QByteArray();
        stored->finish();
        if (storedBytes == SqlValues::Bytes(bytes).toByteArray()) {
            ++counts.unchanged;
            return {};
        }
        ++counts.conflicts;
        counts.conflictList.push_back({ *time, ToRecordBytes(storedBytes), bytes });
        return insertAnomaly(QStringLiteral("conflict"), timeText, record, bytes);
    };

    // Every writer takes the rows in the order of their keys, so that two
    // programs storing the same records never wait for each other in a circle.
    // The sort is stable: of two records with one time, the one read first stays.
    std::vector<const ArchiveRecordBytes*> ordered;
    ordered.reserve(batch.records.size());
    for (const ArchiveRecordBytes& bytes : batch.records)
        ordered.push_back(&bytes);
    std::stable_sort(ordered.begin(), ordered.end(), [&batch](const ArchiveRecordBytes* a, const ArchiveRecordBytes* b) {
        const auto timeA = ArchiveTimeOf(batch.kind, DecodeArchiveRecord(*a));
        const auto timeB = ArchiveTimeOf(batch.kind, DecodeArchiveRecord(*b));
        if (timeA && timeB) return *timeA < *timeB;
        if (timeA || timeB) return timeA.has_value(); // impossible times last, by their bytes
        return *a < *b;
    });

    const StoreError error = sql.inWriteTransaction([&]() -> StoreError {
        counts = {};
        for (const ArchiveRecordBytes* bytes : ordered)
            if (StoreError failure = storeOne(*bytes); Failed(failure)) return failure;
        if (!batch.run) return {};
        return sql.run(
            kCountOnRun, { counts.inserted, counts.unchanged, counts.conflicts, counts.bad, batch.run->value });
    });
    if (Failed(error)) return StoreResult<ArchiveWriteCounts>::failed(error);
    return { std::move(counts), {} };
}

StoreResult<std::optional<StoredArchiveRecord>> MeterStore::newestRecord(MeterId meter, ArchiveKind kind)
{
    const QString text = QStringLiteral("SELECT %1 FROM archive_records WHERE meter_id = ? AND kind = ?"
                                        " ORDER BY record_time DESC LIMIT 1")
                             .arg(kRecordColumns);
    auto found = readRecords(kind, text, { meter.value, ArchiveKindName(kind) });
    if (!found.ok()) return StoreResult<std::optional<StoredArchiveRecord>>::failed(found.error);
    return { found.value->empty() ? std::nullopt : std::optional(found.value->front()), {} };
}

StoreResult<std::optional<StoredArchiveRecord>> MeterStore::recordBefore(
    MeterId meter, ArchiveKind kind, const ArchiveRecordTime& time)
{
    const QString text = QStringLiteral("SELECT %1 FROM archive_records WHERE meter_id = ? AND kind = ?"
                                        " AND record_time < ? ORDER BY record_time DESC LIMIT 1")
                             .arg(kRecordColumns);
    auto found = readRecords(kind, text, { meter.value, ArchiveKindName(kind), time.isoText() });
    if (!found.ok()) return StoreResult<std::optional<StoredArchiveRecord>>::failed(found.error);
    return { found.value->empty() ? std::nullopt : std::optional(found.value->front()), {} };
}

StoreResult<std::vector<StoredArchiveRecord>> MeterStore::records(
    MeterId meter, ArchiveKind kind, const DateRange& dates)
{
    // Open ends become bounds no record time reaches, so one statement serves every range.
    const QString from = dates.from ? FirstTimeTextFrom(kind, *dates.from) : QStringLiteral("0");
    const QString until = dates.to ? FirstTimeTextFrom(kind, dates.to->addDays(1)) : QStringLiteral("A");
    const QString text = QStringLiteral("SELECT %1 FROM archive_records WHERE meter_id = ? AND kind = ?"
                                        " AND record_time >= ? AND record_time < ? ORDER BY record_time")
                             .arg(kRecordColumns);
    return readRecords(kind, text, { meter.value, ArchiveKindName(kind), from, until });
}

StoreResult<std::vector<StoredArchiveRecord>> MeterStore::readRecords(
    ArchiveKind kind, const QString& text, std::initializer_list<QVariant> values)
{
    using Result = StoreResult<std::vector<StoredArchiveRecord>>;
    QSqlQuery* query = nullptr;
    if (StoreError error = connection_->run(text, values, query); Failed(error)) return Result::failed(error);
    std::vector<StoredArchiveRecord> found;
    while (query->next()) {
        auto stored = RecordFromRow(kind, *query);
        if (!stored) {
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
