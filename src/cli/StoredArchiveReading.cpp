#include "cli/StoredArchiveReading.h"

#include "archive/ArchiveNewestFirst.h"
#include "archive/ArchiveReportFile.h"
#include "archive/ArchiveStore.h"
#include "cli/ArchiveReadingOutput.h"
#include "cli/ArchiveRecordCount.h"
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
std::vector<ArchiveRecordBytes> ReportRecords(StoreTurn& turn, ArchiveKind kind, const IncrementalReading& reading)
{
    std::vector<ArchiveRecordBytes> records = reading.recordsOldestFirst();
    if (const auto& stoppedAt = reading.stoppedAt()) {
        records.insert(records.begin(), *stoppedAt);
        return records;
    }
    if (records.empty()) return records;
    const auto oldest = ArchiveTimeOf(kind, DecodeArchiveRecord(records.front()));
    if (!oldest) return records;
    const auto before = turn.store().recordBefore(*turn.meter(), kind, *oldest);
    if (turn.check(before) && *before.value) records.insert(records.begin(), (*before.value)->bytes);
    return records;
}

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
    const ArchiveReportSettings settings { data.SerialNumber, data.ForwardDecimals, data.ReverseDecimals };
    const ArchiveReportResult saved = WriteArchiveReport(
        request.archive, *byIndex, 0, static_cast<int>(records.size()), settings, context.outputDir);
    if (!saved.saved()) {
        outcome.result = MeterResult::WriteFailed;
        outcome.message = ArchiveReportFailureMessage(saved);
        return;
    }
    outcome.files << saved.filePath;
}

} // namespace

Task<MeterOutcome> ReadArchiveIntoStore(const ReadRequest& request, ReadContext& context, const CurrentData& data)
{
    StoreTurn& turn = *context.store;
    MeterOutcome outcome;
    outcome.result = MeterResult::Read;
    // A store that cannot take the meter cannot take its records: nothing is asked for.
    if (!turn.identify(data, QDateTime::currentDateTimeUtc())) co_return outcome;
    const ArchiveKind kind = request.archive;
    const MeterId meter = *turn.meter();
    const StoreResult<std::optional<ArchiveRecordTime>> mark = turn.store().completeThrough(meter, kind);
    if (!turn.check(mark)) co_return outcome;

    IncrementalReading reading(kind, *mark.value, request.fullArchive);
    ArchiveWalkRequest walk;
    walk.kind = kind;
    walk.recordCount = ArchiveRecordCount(data, kind);
    walk.lowestIndex = request.recordCount ? ArchiveStartIndex(walk.recordCount, *request.recordCount) : 0;
    walk.delayMs = context.meter.settings.Delay;

    ArchiveReadingOutput output(context.meter.name, context.progress, context.stop);
    const ArchiveWalkOutcome walked = co_await ReadArchiveNewestFirst(
        context.exchange, walk, output, [&](int index, const ArchiveRecordBytes& bytes) {
            const StoreResult<RecordPresence> presence = turn.store().presence(meter, kind, bytes);
            if (!turn.check(presence)) return false;
            if (!reading.take(bytes, *presence.value)) return false;
            if (index == walk.lowestIndex) reading.reachedLowestWanted();
            return true;
        });

    // What was read is kept whatever the end of the reading.
    std::vector<ArchiveRecordBytes> storage;
    const ArchiveBatch batch = reading.batch(meter, data.ForwardDecimals, data.ReverseDecimals, turn.run(), storage);
    const StoreResult<ArchiveWriteCounts> stored = turn.store().storeArchiveRecords(batch);
    const ArchiveWriteCounts counts = turn.check(stored) ? *stored.value : ArchiveWriteCounts {};

    outcome.records = walked.recordsTaken;
    outcome.values = CountFields(walked.recordsTaken, counts);
    AddAnomalies(outcome.values, kind, counts);
    switch (walked.end) {
    case ArchiveReadEnd::Completed:
    case ArchiveReadEnd::NotANumber:
        break;
    case ArchiveReadEnd::Aborted:
        outcome.result = MeterResult::Stopped;
        co_return outcome;
    case ArchiveReadEnd::Interrupted:
        outcome.result = context.stop.requested() ? MeterResult::Stopped : MeterResult::InstrumentFailed;
        outcome.message = output.texts().joinedMessages();
        co_return outcome;
    case ArchiveReadEnd::Failed:
        outcome.result = MeterResult::InstrumentFailed;
        outcome.message = output.texts().joinedMessages();
        co_return outcome;
    }
    if (request.writeArchiveReport && !turn.failed())
        WriteReport(request, context, data, ReportRecords(turn, kind, reading), outcome);
    co_return outcome;
}
