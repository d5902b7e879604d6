// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ArchiveBatchWriter.h"

#include "archive/ArchiveNumberText.h"
#include "store/SqlValues.h"
#include "store/StoreTimes.h"

#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>

namespace {

// Rows to a statement: few enough that the bound values stay far below either
// database's limit, many enough that a statement's own cost is shared out.
constexpr std::size_t kRowsPerStatement = 64;

// The values a record brings; the batch's own values (meter, kind, decimals,
// run, time of storing) are bound once per statement, and the time columns
// are taken from the record's time text.
const char* const kRowValueTypes[] = { "TEXT", "BIGINT", "BIGINT", "INTEGER", "INTEGER", "INTEGER", "INTEGER",
    "DOUBLE PRECISION", "BYTEA", "TIMESTAMPTZ", "DATE" };
constexpr int kValuesPerRecord = std::size(kRowValueTypes);

// "INSERT ... SELECT ... FROM (VALUES (...), ...) ... RETURNING record_time" for `rows` rows.
// PostgreSQL learns the types of the values from casts in the first row; SQLite needs none.
QString InsertRecordsText(StoreBackend backend, ArchiveKind kind, std::size_t rows)
{
    const bool sqlite = backend == StoreBackend::Sqlite;
    const auto typed = [sqlite](const char* type) {
        return sqlite ? QStringLiteral("?") : QStringLiteral("CAST(? AS %1)").arg(QLatin1String(type));
    };
    QStringList first;
    for (const char* type : kRowValueTypes)
        first << typed(type);
    const QString plainRow
        = u'(' + QStringList(kValuesPerRecord, QStringLiteral("?")).join(QStringLiteral(", ")) + u')';
    QStringList rowsText { u'(' + first.join(QStringLiteral(", ")) + u')' };
    for (std::size_t i = 1; i < rows; ++i)
        rowsText << plainRow;
    const QString day = kind == ArchiveKind::Monthly ? QStringLiteral("NULL")
                                                     : QStringLiteral("CAST(substr(v.column1, 9, 2) AS INTEGER)");
    const QString hour = kind == ArchiveKind::Hourly ? QStringLiteral("CAST(substr(v.column1, 12, 2) AS INTEGER)")
                                                     : QStringLiteral("NULL");
    return QStringLiteral(
        "INSERT INTO archive_records (meter_id, kind, record_time, year, month, day, hour, forward_total,"
        " reverse_total, forward_decimals, reverse_decimals, work_time, fault_code, agc_voltage_x100, failure_count,"
        " pressure, record_bytes, run_id, stored_at, record_start, record_date)"
        " SELECT %1, %2, v.column1, CAST(substr(v.column1, 1, 4) AS INTEGER), CAST(substr(v.column1, 6, 2) AS INTEGER),"
        " %3, %4, v.column2, v.column3, %5, %6, v.column4, v.column5, v.column6, v.column7, v.column8, v.column9,"
        " %7, %8, v.column10, v.column11 FROM (VALUES %9) AS v WHERE true"
        " ON CONFLICT (meter_id, kind, record_time) DO NOTHING RETURNING record_time")
        .arg(typed("BIGINT"), typed("TEXT"), day, hour, typed("INTEGER"), typed("INTEGER"), typed("BIGINT"),
            typed("TIMESTAMPTZ"), rowsText.join(QStringLiteral(", ")));
}

const QString kInsertAnomaly = QStringLiteral(
    "INSERT INTO archive_anomalies (meter_id, kind, reason, record_time, year_byte, month_byte, day_byte, hour_byte,"
    " forward_total, reverse_total, forward_decimals, reverse_decimals, work_time, fault_code, agc_voltage_x100,"
    " failure_count, pressure, record_bytes, run_id, stored_at)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
    " ON CONFLICT (meter_id, kind, record_bytes) DO NOTHING");

const QString kStoredBetween
    = QStringLiteral("SELECT record_time, record_bytes FROM archive_records"
                     " WHERE meter_id = ? AND kind = ? AND record_time >= ? AND record_time <= ?");

QByteArray BytesOf(const ArchiveRecordBytes& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

ArchiveRecordBytes ToRecordBytes(const QByteArray& bytes)
{
    ArchiveRecordBytes record {};
    std::copy_n(bytes.constData(), std::min<qsizetype>(bytes.size(), record.size()), record.begin());
    return record;
}

} // namespace

// The statement texts of one batch, made once for each number of rows.
class ArchiveBatchWriter::InsertTexts {
public:
    InsertTexts(StoreBackend backend, ArchiveKind kind)
        : backend_(backend)
        , kind_(kind)
    {
    }
    const QString& forRows(std::size_t rows)
    {
        auto found = texts_.find(rows);
        if (found == texts_.end()) found = texts_.insert(rows, InsertRecordsText(backend_, kind_, rows));
        return *found;
    }

private:
    StoreBackend backend_;
    ArchiveKind kind_;
    QHash<std::size_t, QString> texts_;
};

ArchiveBatchWriter::~ArchiveBatchWriter() = default;

ArchiveBatchWriter::ArchiveBatchWriter(StoreConnection& connection, const ArchiveBatch& batch, const QTimeZone& zone)
    : sql_(connection)
    , batch_(batch)
    , meter_(batch.meter.value)
    , kind_(ArchiveKindName(batch.kind))
    , forwardDecimals_(TotalDecimals(batch.forwardDecimals))
    , reverseDecimals_(TotalDecimals(batch.reverseDecimals))
    , run_(batch.run ? QVariant(batch.run->value) : QVariant(QMetaType::fromType<qint64>()))
    , storedAt_(SqlValues::UtcText(QDateTime::currentDateTimeUtc()))
    , texts_(std::make_unique<InsertTexts>(connection.backend(), batch.kind))
{
    // Every writer takes the rows in the order of their keys, so that two
    // programs storing the same records never wait for each other in a circle.
    // The sort is stable: of two records with one time, the one read first stays.
    ordered_.reserve(batch.records.size());
    for (const ArchiveRecordBytes& bytes : batch.records) {
        const ArchiveRecord record = DecodeArchiveRecord(bytes);
        const auto time = ArchiveTimeOf(batch.kind, record);
        Keyed keyed { time, time ? time->isoText() : QString(), {}, {}, record, &bytes };
        if (time) {
            keyed.startText = StoreTimes::OffsetText(StoreTimes::RecordStart(*time, zone));
            keyed.dateText = StoreTimes::RecordDate(*time).toString(Qt::ISODate);
        }
        ordered_.push_back(keyed);
    }
    std::stable_sort(ordered_.begin(), ordered_.end(), [](const Keyed& a, const Keyed& b) {
        if (a.time && b.time) return *a.time < *b.time;
        if (a.time || b.time) return a.time.has_value();
        return *a.bytes < *b.bytes;
    });
}

StoreError ArchiveBatchWriter::write()
{
    counts_ = {};
    const auto firstBad = std::find_if(ordered_.begin(), ordered_.end(), [](const Keyed& k) { return !k.time; });
    const std::size_t good = static_cast<std::size_t>(firstBad - ordered_.begin());
    for (std::size_t start = 0; start < good; start += kRowsPerStatement)
        if (StoreError error = writeChunk(&ordered_[start], std::min(kRowsPerStatement, good - start)); Failed(error))
            return error;
    for (auto bad = firstBad; bad != ordered_.end(); ++bad) {
        ++counts_.bad;
        counts_.badList.push_back(bad->record);
        if (StoreError error = writeAnomaly(QStringLiteral("bad_time"), *bad); Failed(error)) return error;
    }
    return {};
}

void ArchiveBatchWriter::bindRecord(QSqlQuery& insert, int& position, const Keyed& keyed) const
{
    const ArchiveRecord& record = keyed.record;
    insert.bindValue(position++, keyed.timeText);
    insert.bindValue(position++, static_cast<qint64>(record.ForwardTotal));
    insert.bindValue(position++, static_cast<qint64>(record.ReverseTotal));
    insert.bindValue(position++, record.WorkTime);
    insert.bindValue(position++, record.FaultCode);
    insert.bindValue(position++, record.AgcVoltage);
    insert.bindValue(position++, record.FailureCount);
    insert.bindValue(position++, SqlValues::StoredFloat(record.Pressure));
    insert.bindValue(position++, BytesOf(*keyed.bytes));
    insert.bindValue(position++, keyed.startText);
    insert.bindValue(position++, keyed.dateText);
}

StoreError ArchiveBatchWriter::writeChunk(const Keyed* first, std::size_t count)
{
    // Bound straight into the statement: these are the values of every record
    // stored, and none of them is a text that could hold a NUL.
    QSqlQuery* insert = nullptr;
    if (StoreError error = sql_.prepared(texts_->forRows(count), insert); Failed(error)) return error;
    int position = 0;
    for (const QVariant& value : { meter_, kind_, forwardDecimals_, reverseDecimals_, run_, storedAt_ })
        insert->bindValue(position++, value);
    for (std::size_t i = 0; i < count; ++i)
        bindRecord(*insert, position, first[i]);
    if (!insert->exec()) {
        const StoreError error = sql_.errorFrom(insert->lastError());
        insert->finish();
        return error;
    }
    QSet<QString> inserted;
    while (insert->next())
        inserted.insert(insert->value(0).toString());
    insert->finish();

    // A time inserted by this statement belongs to the first record that had it.
    std::vector<const Keyed*> taken;
    for (std::size_t i = 0; i < count; ++i) {
        if (inserted.remove(first[i].timeText))
            ++counts_.inserted;
        else
            taken.push_back(&first[i]);
    }
    return taken.empty() ? StoreError {} : settleTaken(taken);
}

// Records whose time was already stored: the same bytes change nothing,
// other bytes are a conflict, kept aside while the stored record stays.
StoreError ArchiveBatchWriter::settleTaken(const std::vector<const Keyed*>& taken)
{
    QSqlQuery* stored = nullptr;
    if (StoreError error = sql_.run(
            kStoredBetween, { meter_, kind_, taken.front()->time->isoText(), taken.back()->time->isoText() }, stored);
        Failed(error))
        return error;
    QHash<QString, QByteArray> storedBytes;
    while (stored->next())
        storedBytes.insert(stored->value(0).toString(), stored->value(1).toByteArray());
    stored->finish();

    for (const Keyed* keyed : taken) {
        const auto found = storedBytes.constFind(keyed->timeText);
        if (found == storedBytes.constEnd())
            return sql_.problem(
                StoreProblem::Failed, QStringLiteral("запись за %1 не найдена после вставки").arg(keyed->timeText));
        if (*found == BytesOf(*keyed->bytes)) {
            ++counts_.unchanged;
            continue;
        }
        ++counts_.conflicts;
        counts_.conflictList.push_back({ *keyed->time, ToRecordBytes(*found), *keyed->bytes });
        if (StoreError error = writeAnomaly(QStringLiteral("conflict"), *keyed); Failed(error)) return error;
    }
    return {};
}

StoreError ArchiveBatchWriter::writeAnomaly(const QString& reason, const Keyed& keyed)
{
    const ArchiveRecord& record = keyed.record;
    const QVariant time = keyed.time ? QVariant(keyed.timeText) : QVariant(QMetaType::fromType<QString>());
    return sql_.run(kInsertAnomaly,
        { meter_, kind_, reason, time, record.Year, record.Month, record.Day, record.Hour,
            static_cast<qint64>(record.ForwardTotal), static_cast<qint64>(record.ReverseTotal), forwardDecimals_,
            reverseDecimals_, record.WorkTime, record.FaultCode, record.AgcVoltage, record.FailureCount,
            SqlValues::StoredFloat(record.Pressure), BytesOf(*keyed.bytes), run_, storedAt_ });
}
