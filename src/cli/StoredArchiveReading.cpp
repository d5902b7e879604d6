// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/StoredArchiveReading.h"

#include "archive/ArchiveStore.h"
#include "cli/ArchiveReadingEnd.h"
#include "cli/ArchiveReadingOutput.h"
#include "cli/ArchiveRecordCount.h"
#include "cli/ArchiveRecordsJson.h"
#include "store/StoreTexts.h"
#include "store/StoredArchiveWalk.h"

#include <QDateTime>

#include <memory>

namespace {

// One count field: key, Russian label, the count as text, and the count itself as the value.
ReadingField StoredCountField(const char* key, const char* label, int count)
{
    return { QLatin1String(key), QString::fromUtf8(label), QString::number(count), count };
}

// Five fields in a fixed order: the count read comes from the walk, and the other four from the
// store's counts.
ReadingFields CountFields(int read, const ArchiveWriteCounts& counts)
{
    return { StoredCountField("records_read", "Прочитано записей", read),
        StoredCountField("records_stored", "Сохранено новых записей", counts.inserted),
        StoredCountField("records_unchanged", "Уже были в хранилище", counts.unchanged),
        StoredCountField("conflicts", "Расходятся с сохранёнными", counts.conflicts),
        StoredCountField("bad_records", "С невозможным временем", counts.bad) };
}

// Each record the store kept aside, in the operator's words.
void AddAnomalies(ReadingFields& fields, ArchiveKind kind, const ArchiveWriteCounts& counts)
{
    // Conflicts come first, then bad records; each adds a "warning" field whose shown text and
    // value are the same sentence.
    for (const ArchiveConflict& conflict : counts.conflictList)
        fields.push_back({ QStringLiteral("warning"), QStringLiteral("Внимание"),
            ArchiveConflictText(kind, conflict.time), ArchiveConflictText(kind, conflict.time) });
    for (const ArchiveRecord& record : counts.badList)
        fields.push_back({ QStringLiteral("warning"), QStringLiteral("Внимание"), BadRecordText(kind, record),
            BadRecordText(kind, record) });
}

// Written as the window writes it: the same text, put in place whole.
void WriteReport(const ReadRequest& request, ReadContext& context, const CurrentData& data,
    const std::vector<ArchiveRecordBytes>& records, MeterOutcome& outcome)
{
    // Zero or one record gives no report; the result is left as it was and only the message says
    // why.
    if (records.size() < 2) {
        outcome.message = QStringLiteral("новых записей для отчёта нет, отчёт не составлен");
        return;
    }
    const auto byIndex = std::make_unique<ArchiveStore>(); // a slot for every index: too big for the stack
    // The records go to indices 0 to n-1 in the order they were handed in, and the report covers
    // that whole range: 0 up to records.size().
    for (std::size_t i = 0; i < records.size(); ++i)
        byIndex->put(static_cast<int>(i), DecodeArchiveRecord(records[i]));
    WriteArchiveReportInto(
        request.archive, *byIndex, 0, static_cast<int>(records.size()), data, context.outputDir, outcome);
}

} // namespace

// Identifies the meter to the turn, walks the archive into the store, then fills the outcome's
// counts and warnings, and writes the report only when the reading completed and the store took
// the records.
Task<MeterOutcome> ReadArchiveIntoStore(const ReadRequest& request, ReadContext& context, const CurrentData& data)
{
    StoreTurn& turn = *context.store;
    MeterOutcome outcome;
    outcome.result = MeterResult::Read;
    outcome.serialNumber = int(data.SerialNumber);
    // The turn learns which meter this is, with the time now in UTC, before any record is walked
    // into it.
    turn.identify(data, QDateTime::currentDateTimeUtc());
    const ArchiveKind kind = request.archive;

    StoredWalkRequest walk;
    walk.walk.kind = kind;
    walk.walk.recordCount = ArchiveRecordCount(data, kind);
    // Without --count the walk may go down to index 0; with it, ArchiveStartIndex turns the bound
    // and the meter's record count into the lowest index.
    walk.walk.lowestIndex = request.recordCount ? ArchiveStartIndex(walk.walk.recordCount, *request.recordCount) : 0;
    walk.walk.delayMs = context.meter.settings.Delay;
    walk.full = request.fullArchive;
    walk.forwardDecimals = data.ForwardDecimals;
    walk.reverseDecimals = data.ReverseDecimals;

    ArchiveReadingOutput output(context.meter.name, context.progress, context.stop);
    const StoredWalkOutcome read = co_await WalkArchiveIntoStore(context.exchange, turn, walk, output);
    // A refused store ends here: the outcome keeps result Read and the serial number, with no
    // records or values.
    if (read.storeRefused) co_return outcome;
    // A failed store write counts as zeros in every count, while the records read still come from
    // the walk.
    const ArchiveWriteCounts counts = read.stored.ok() ? *read.stored.value : ArchiveWriteCounts {};

    outcome.records = read.walked.recordsTaken;
    // --mqtt: the records the store took, oldest first, as --json-records would write them.
    if (request.keepArchiveRecords && read.stored.ok() && !read.records.empty()) {
        std::vector<ArchiveRecord> decoded;
        decoded.reserve(read.records.size());
        for (const ArchiveRecordBytes& bytes : read.records)
            decoded.push_back(DecodeArchiveRecord(bytes));
        outcome.archiveRecords
            = ArchiveRecordsJson(kind, decoded, data.ForwardDecimals, data.ReverseDecimals, context.meter.zone);
    }
    outcome.values = CountFields(read.walked.recordsTaken, counts);
    AddAnomalies(outcome.values, kind, counts);
    // The count and warning fields are set before this check, so a stopped or failed reading still
    // reports them.
    if (!ArchiveReadingCompleted(read.walked.end, read.walked.failure, output, context.stop, outcome))
        co_return outcome;
    // No report after a failed store write, even with --report.
    if (!request.writeArchiveReport || !read.stored.ok()) co_return outcome;
    // The records for the report are fetched again through the turn, not taken from the walk's
    // list.
    const std::vector<ArchiveRecordBytes> reportRecords = co_await StoredWalkReportRecords(turn, kind, read);
    WriteReport(request, context, data, reportRecords, outcome);
    co_return outcome;
}
