// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/StoredArchiveReading.h"

#include "archive/ArchiveNewestFirst.h"
#include "archive/ArchiveStore.h"
#include "cli/ArchiveReadingEnd.h"
#include "cli/ArchiveReadingOutput.h"
#include "cli/ArchiveRecordCount.h"
#include "cli/ArchiveRecordsJson.h"
#include "store/ArchiveRecordTime.h"
#include "store/IncrementalReading.h"
#include "store/StoreTexts.h"

#include <QDateTime>

#include <memory>

namespace {

ReadingField CountField(const char* key, const char* label, int count)
{
    return { QLatin1String(key), QString::fromUtf8(label), QString::number(count), count };
}

ReadingFields CountFields(int read, const ArchiveWriteCounts& counts)
{
    return { CountField("records_read", "Прочитано записей", read),
        CountField("records_stored", "Сохранено новых записей", counts.inserted),
        CountField("records_unchanged", "Уже были в хранилище", counts.unchanged),
        CountField("conflicts", "Расходятся с сохранёнными", counts.conflicts),
        CountField("bad_records", "С невозможным временем", counts.bad) };
}

// Each record the store kept aside, in the operator's words.
void AddAnomalies(ReadingFields& fields, ArchiveKind kind, const ArchiveWriteCounts& counts)
{
    for (const ArchiveConflict& conflict : counts.conflictList)
        fields.push_back({ QStringLiteral("warning"), QStringLiteral("Внимание"),
            ArchiveConflictText(kind, conflict.time), ArchiveConflictText(kind, conflict.time) });
    for (const ArchiveRecord& record : counts.badList)
        fields.push_back({ QStringLiteral("warning"), QStringLiteral("Внимание"), BadRecordText(kind, record),
            BadRecordText(kind, record) });
}

// The records of the report, oldest first: the stored record before those read, then them.
Task<std::vector<ArchiveRecordBytes>> ReportRecords(
    StoreTurn& turn, ArchiveKind kind, const IncrementalReading& reading)
{
    std::vector<ArchiveRecordBytes> records = reading.recordsOldestFirst();
    if (const auto& stoppedAt = reading.stoppedAt()) {
        records.insert(records.begin(), *stoppedAt);
        co_return records;
    }
    if (records.empty()) co_return records;
    const auto oldest = ArchiveTimeOf(kind, DecodeArchiveRecord(records.front()));
    if (!oldest) co_return records;
    const auto before = co_await turn.recordBefore(kind, *oldest);
    if (before.ok() && *before.value) records.insert(records.begin(), (*before.value)->bytes);
    co_return records;
}

// The reading's verdict on each record, from the store's answer where it can
// stop the reading: a store that failed takes no more records, and its
// failure ends the turn. A record that cannot stop it is taken unasked.
struct StoreWalk {
    StoreTurn& turn;
    IncrementalReading& reading;
    ArchiveKind kind;
    int lowestIndex;

    Task<bool> take(int index, ArchiveRecordBytes bytes)
    {
        RecordPresence presence = RecordPresence::Absent;
        if (reading.mayStopAt(bytes)) {
            const StoreResult<RecordPresence> answer = co_await turn.presence(kind, bytes);
            if (!answer.ok()) co_return false;
            presence = *answer.value;
        }
        if (!reading.take(bytes, presence)) co_return false;
        if (index == lowestIndex) reading.reachedLowestWanted();
        co_return true;
    }
};

// Written as the window writes it: the same text, put in place whole.
void WriteReport(const ReadRequest& request, ReadContext& context, const CurrentData& data,
    const std::vector<ArchiveRecordBytes>& records, MeterOutcome& outcome)
{
    if (records.size() < 2) {
        outcome.message = QStringLiteral("новых записей для отчёта нет, отчёт не составлен");
        return;
    }
    const auto byIndex = std::make_unique<ArchiveStore>(); // a slot for every index: too big for the stack
    for (std::size_t i = 0; i < records.size(); ++i)
        byIndex->put(static_cast<int>(i), DecodeArchiveRecord(records[i]));
    WriteArchiveReportInto(
        request.archive, *byIndex, 0, static_cast<int>(records.size()), data, context.outputDir, outcome);
}

} // namespace

Task<MeterOutcome> ReadArchiveIntoStore(const ReadRequest& request, ReadContext& context, const CurrentData& data)
{
    StoreTurn& turn = *context.store;
    MeterOutcome outcome;
    outcome.result = MeterResult::Read;
    outcome.serialNumber = int(data.SerialNumber);
    turn.identify(data, QDateTime::currentDateTimeUtc());
    const ArchiveKind kind = request.archive;
    // A store that cannot take the meter cannot take its records: nothing is asked for.
    const StoreResult<std::optional<ArchiveRecordTime>> mark = co_await turn.completeThrough(kind);
    if (!mark.ok()) co_return outcome;

    IncrementalReading reading(kind, *mark.value, request.fullArchive);
    ArchiveWalkRequest walk;
    walk.kind = kind;
    walk.recordCount = ArchiveRecordCount(data, kind);
    walk.lowestIndex = request.recordCount ? ArchiveStartIndex(walk.recordCount, *request.recordCount) : 0;
    walk.delayMs = context.meter.settings.Delay;

    ArchiveReadingOutput output(context.meter.name, context.progress, context.stop);
    StoreWalk taker { turn, reading, kind, walk.lowestIndex };
    const ArchiveWalkOutcome walked = co_await ReadArchiveNewestFirst(context.exchange, walk, output,
        [&taker](int index, const ArchiveRecordBytes& bytes) { return taker.take(index, bytes); });

    // What was read is kept whatever the end of the reading.
    std::vector<ArchiveRecordBytes> storage;
    const ArchiveBatch batch = reading.batch(MeterId {}, data.ForwardDecimals, data.ReverseDecimals, {}, storage);
    const StoreResult<ArchiveWriteCounts> stored = co_await turn.storeArchiveRecords(batch);
    const ArchiveWriteCounts counts = stored.ok() ? *stored.value : ArchiveWriteCounts {};

    outcome.records = walked.recordsTaken;
    // --mqtt: the records the store took, oldest first, as --json-records would write them.
    if (request.keepArchiveRecords && stored.ok() && !batch.records.empty()) {
        std::vector<ArchiveRecord> decoded;
        decoded.reserve(batch.records.size());
        for (const ArchiveRecordBytes& bytes : batch.records)
            decoded.push_back(DecodeArchiveRecord(bytes));
        outcome.archiveRecords
            = ArchiveRecordsJson(kind, decoded, data.ForwardDecimals, data.ReverseDecimals, context.meter.zone);
    }
    outcome.values = CountFields(walked.recordsTaken, counts);
    AddAnomalies(outcome.values, kind, counts);
    if (!ArchiveReadingCompleted(walked.end, walked.failure, output, context.stop, outcome)) co_return outcome;
    if (!request.writeArchiveReport || !stored.ok()) co_return outcome;
    const std::vector<ArchiveRecordBytes> reportRecords = co_await ReportRecords(turn, kind, reading);
    WriteReport(request, context, data, reportRecords, outcome);
    co_return outcome;
}
