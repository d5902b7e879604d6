// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/StoreTurn.h"

#include "store/StoreTimes.h"

#include <QTimeZone>

// What a turn knows in the store. Its jobs run on the store's thread one after
// another, so this needs no lock: the link's thread never looks into it.
struct StoreTurnRecord {
    QString targetName;
    QTimeZone zone; // the zone the meter's clock keeps
    std::optional<MeterTags> tags; // none: the meter keeps what the store has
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

void ApplyFailure(const StoreError& failure, TurnEnd& end)
{
    // What was read and not kept is the worse news: the store's failure leads.
    const QString storeText = StoreErrorText(failure);
    end.message = end.message.isEmpty() ? storeText : storeText + QStringLiteral("; ") + end.message;
    if (end.outcome != RunOutcome::Stopped) end.outcome = RunOutcome::WriteFailed;
    if (!end.storeFailure) end.storeFailure = failure;
}

TurnEnd FinishRun(MeterStore& store, StoreTurnRecord& record, TurnEnd end, const QDateTime& endedAt)
{
    const bool failedBefore = record.failure.has_value();
    if (failedBefore) ApplyFailure(*record.failure, end);
    // Also after a failure: the run's row says what happened when the store still takes it.
    if (!record.run) return end;
    RunEnd run;
    run.outcome = end.outcome;
    run.message = end.message.isEmpty() && end.outcome != RunOutcome::Read ? end.outcomeText : end.message;
    run.recordsRead = end.recordsRead;
    run.endedAt = endedAt;
    if (!record.check(store.finishRun(*record.run, run)) && !failedBefore) ApplyFailure(*record.failure, end);
    return end;
}

// The meter of the serial number, registered and joined to the run; false once the store has failed.
bool JoinMeter(MeterStore& store, StoreTurnRecord& record, std::uint16_t serialNumber, const QDateTime& seenAt)
{
    if (record.failure) return false;
    const StoreResult<MeterId> meter
        = store.registerMeter(serialNumber, record.targetName, seenAt, record.zone, record.tags);
    if (!record.check(meter)) return false;
    record.meter = *meter.value;
    return !record.run || record.check(store.setRunMeter(*record.run, *record.meter));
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

StoreTurn::StoreTurn(StoreThread& store, const StoreTurnStart& start)
    : store_(store)
    , record_(std::make_shared<StoreTurnRecord>())
{
    record_->targetName = start.targetName;
    record_->zone = start.zone.isValid() ? start.zone : StoreTimes::ComputerZone();
    record_->tags = start.tags;
    RunStart run;
    run.operation = start.operation;
    run.archive = start.archive;
    run.targetName = start.targetName;
    run.link = start.link;
    run.startedAt = QDateTime::currentDateTimeUtc();
    store_.post([record = record_, run](MeterStore& store) {
        const StoreResult<RunId> begun = store.beginRun(run);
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
        if (!JoinMeter(store, *record, data.SerialNumber, readAt)) return;
        record->check(store.storeCurrentReading(*record->meter, record->run, readAt, data));
    });
}

void StoreTurn::identifyKnown(std::uint16_t serialNumber, const QDateTime& seenAt)
{
    store_.post([record = record_, serialNumber, seenAt](
                    MeterStore& store) { JoinMeter(store, *record, serialNumber, seenAt); });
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

Task<TurnEnd> StoreTurn::finish(TurnEnd told)
{
    TurnEnd whenGone = told;
    ApplyFailure(gone(), whenGone);
    std::function<TurnEnd(MeterStore&)> job
        = [record = record_, told, endedAt = QDateTime::currentDateTimeUtc()](
              MeterStore& store) { return FinishRun(store, *record, told, endedAt); };
    co_return co_await store_.ask<TurnEnd>(std::move(job), whenGone);
}
