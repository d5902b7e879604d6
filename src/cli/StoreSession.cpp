// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/StoreSession.h"

#include "cli/MeterResultTable.h"
#include "cli/SummaryTable.h"
#include "store/StoreTimes.h"

#include <QTimeZone>

// What a turn knows in the store. Its jobs run on the store's thread one after
// another, so this needs no lock: the link's thread never looks into it.
struct StoreTurnRecord {
    QString targetName;
    QTimeZone zone; // the zone the meter's clock keeps
    std::optional<MeterTags> tags; // a --targets line's, even none; a single meter keeps what the store has
    std::optional<RunId> run;
    std::optional<MeterId> meter;
    std::optional<StoreError> failure;

    // Keeps a step's outcome: false once the store has failed, the first failure kept.
    template <typename Value> bool check(const StoreResult<Value>& result)
    {
        if (result.ok()) return true;
        if (!failure) failure = result.error;
        return false;
    }
};

// The jobs are named before they are awaited: GCC 12 destroys a lambda with
// captured values twice when it is a temporary of a co_await expression.

namespace {

RunOperation OperationOf(ReadCommand command)
{
    switch (command) {
    case ReadCommand::Current:
        return RunOperation::Current;
    case ReadCommand::Clock:
        return RunOperation::Clock;
    case ReadCommand::Comm:
        return RunOperation::CommParams;
    case ReadCommand::Config:
        return RunOperation::Config;
    case ReadCommand::Archive:
        return RunOperation::Archive;
    }
    return RunOperation::Current;
}

RunOutcome RunOutcomeOf(MeterResult result)
{
    return MeterResultRowOf(result).storeOutcome;
}

// The part of a meter's outcome the run's end may change.
struct TurnEnd {
    MeterResult result = MeterResult::Read;
    QString message;
};

void ApplyFailure(const StoreError& failure, TurnEnd& end)
{
    // What was read and not kept is the worse news: the store's failure leads.
    const QString storeText = StoreErrorText(failure);
    end.message = end.message.isEmpty() ? storeText : storeText + QStringLiteral("; ") + end.message;
    if (end.result != MeterResult::Stopped && end.result != MeterResult::NotStarted)
        end.result = MeterResult::WriteFailed;
}

TurnEnd FinishRun(MeterStore& store, StoreTurnRecord& record, TurnEnd end, int recordsRead, const QDateTime& endedAt)
{
    const bool failedBefore = record.failure.has_value();
    if (failedBefore) ApplyFailure(*record.failure, end);
    // Also after a failure: the run's row says what happened when the store still takes it.
    if (!record.run) return end;
    RunEnd run;
    run.outcome = RunOutcomeOf(end.result);
    run.message = end.message.isEmpty() && end.result != MeterResult::Read ? MeterResultText(end.result) : end.message;
    run.recordsRead = recordsRead;
    run.endedAt = endedAt;
    if (!record.check(store.finishRun(*record.run, run)) && !failedBefore) ApplyFailure(*record.failure, end);
    return end;
}

// A question of the archive reading: the store's failure, or the meter's answer.
template <typename Value, typename Ask>
StoreResult<Value> AskOfMeter(MeterStore& store, StoreTurnRecord& record, const Ask& ask)
{
    if (record.failure) return StoreResult<Value>::failed(*record.failure);
    if (!record.meter) {
        StoreError unknown;
        unknown.problem = StoreProblem::UnknownMeter;
        unknown.store = store.location().displayName();
        return StoreResult<Value>::failed(unknown);
    }
    StoreResult<Value> answer = ask(*record.meter);
    record.check(answer);
    return answer;
}

} // namespace

StoreTurn::StoreTurn(StoreThread& store, const ReadRequest& request, const MeterTarget& meter)
    : store_(store)
    , record_(std::make_shared<StoreTurnRecord>())
{
    record_->targetName = meter.name;
    record_->zone = meter.zone.isValid() ? meter.zone : StoreTimes::ComputerZone();
    if (!meter.name.isEmpty()) record_->tags = meter.tags;
    RunStart start;
    start.operation = OperationOf(request.command);
    if (request.command == ReadCommand::Archive) start.archive = request.archive;
    start.targetName = meter.name;
    start.startedAt = QDateTime::currentDateTimeUtc();
    store_.post([record = record_, start](MeterStore& store) {
        const StoreResult<RunId> begun = store.beginRun(start);
        if (record->check(begun)) record->run = *begun.value;
    });
}

StoreTurn::~StoreTurn() = default;

StoreError StoreTurn::gone() const
{
    StoreError error;
    error.problem = StoreProblem::Failed;
    error.store = store_.location().displayName();
    return error;
}

void StoreTurn::identify(const CurrentData& data, const QDateTime& readAt)
{
    store_.post([record = record_, data, readAt](MeterStore& store) {
        if (record->failure) return;
        const StoreResult<MeterId> meter
            = store.registerMeter(data.SerialNumber, record->targetName, readAt, record->zone, record->tags);
        if (!record->check(meter)) return;
        record->meter = *meter.value;
        if (record->run && !record->check(store.setRunMeter(*record->run, *record->meter))) return;
        record->check(store.storeCurrentReading(*record->meter, record->run, readAt, data));
    });
}

void StoreTurn::keepClock(const ClockData& clock, const QDateTime& computerTime)
{
    store_.post([record = record_, clock, computerTime](MeterStore& store) {
        if (record->failure || !record->meter) return;
        record->check(store.storeClockReading(*record->meter, record->run, clock, computerTime));
    });
}

void StoreTurn::keepConfig(const ConfigReading& reading, const QDateTime& readAt)
{
    store_.post([record = record_, reading, readAt](MeterStore& store) {
        if (record->failure || !record->meter) return;
        record->check(store.storeConfigReading(*record->meter, record->run, readAt, reading));
    });
}

Task<StoreResult<std::optional<ArchiveRecordTime>>> StoreTurn::completeThrough(ArchiveKind kind)
{
    using Result = StoreResult<std::optional<ArchiveRecordTime>>;
    std::function<Result(MeterStore&)> job = [record = record_, kind](MeterStore& store) {
        return AskOfMeter<std::optional<ArchiveRecordTime>>(
            store, *record, [&](MeterId meter) { return store.completeThrough(meter, kind); });
    };
    co_return co_await store_.ask<Result>(std::move(job), Result::failed(gone()));
}

Task<StoreResult<RecordPresence>> StoreTurn::presence(ArchiveKind kind, const ArchiveRecordBytes& bytes)
{
    using Result = StoreResult<RecordPresence>;
    std::function<Result(MeterStore&)> job = [record = record_, kind, bytes](MeterStore& store) {
        return AskOfMeter<RecordPresence>(
            store, *record, [&](MeterId meter) { return store.presence(meter, kind, bytes); });
    };
    co_return co_await store_.ask<Result>(std::move(job), Result::failed(gone()));
}

Task<StoreResult<std::optional<StoredArchiveRecord>>> StoreTurn::recordBefore(
    ArchiveKind kind, const ArchiveRecordTime& time)
{
    using Result = StoreResult<std::optional<StoredArchiveRecord>>;
    std::function<Result(MeterStore&)> job = [record = record_, kind, time](MeterStore& store) {
        return AskOfMeter<std::optional<StoredArchiveRecord>>(
            store, *record, [&](MeterId meter) { return store.recordBefore(meter, kind, time); });
    };
    co_return co_await store_.ask<Result>(std::move(job), Result::failed(gone()));
}

Task<StoreResult<ArchiveWriteCounts>> StoreTurn::storeArchiveRecords(const ArchiveBatch& batch)
{
    using Result = StoreResult<ArchiveWriteCounts>;
    ArchiveBatch values = batch;
    values.records = {};
    std::vector<ArchiveRecordBytes> records(batch.records.begin(), batch.records.end());
    std::function<Result(MeterStore&)> job
        = [record = record_, values, records = std::move(records)](MeterStore& store) {
              return AskOfMeter<ArchiveWriteCounts>(store, *record, [&](MeterId meter) {
                  ArchiveBatch whole = values;
                  whole.meter = meter;
                  whole.run = record->run;
                  whole.records = records;
                  return store.storeArchiveRecords(whole);
              });
          };
    co_return co_await store_.ask<Result>(std::move(job), Result::failed(gone()));
}

Task<void> StoreTurn::finish(MeterOutcome& outcome)
{
    const TurnEnd told { outcome.result, outcome.message };
    TurnEnd whenGone = told;
    ApplyFailure(gone(), whenGone);
    std::function<TurnEnd(MeterStore&)> job
        = [record = record_, told, recordsRead = outcome.records, endedAt = QDateTime::currentDateTimeUtc()](
              MeterStore& store) { return FinishRun(store, *record, told, recordsRead, endedAt); };
    const TurnEnd end = co_await store_.ask<TurnEnd>(std::move(job), whenGone);
    outcome.result = end.result;
    outcome.message = end.message;
}

StoreSession::StoreSession(StoreThread& store, const ReadRequest& request)
    : store_(store)
    , request_(request)
{
}

std::unique_ptr<StoreTurn> StoreSession::beginTurn(const MeterTarget& meter)
{
    return std::make_unique<StoreTurn>(store_, request_, meter);
}
