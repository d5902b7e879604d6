#include "cli/StoreSession.h"

#include "cli/SummaryTable.h"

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
    switch (result) {
    case MeterResult::Read:
        return RunOutcome::Read;
    case MeterResult::NotConnected:
        return RunOutcome::NotConnected;
    case MeterResult::InstrumentFailed:
        return RunOutcome::InstrumentFailed;
    case MeterResult::WriteFailed:
        return RunOutcome::WriteFailed;
    case MeterResult::Stopped:
    case MeterResult::NotStarted:
        return RunOutcome::Stopped;
    }
    return RunOutcome::InstrumentFailed;
}

} // namespace

StoreTurn::StoreTurn(MeterStore& store, const ReadRequest& request, const MeterTarget& meter)
    : store_(store)
    , targetName_(meter.name)
    , zone_(meter.zone)
{
    RunStart start;
    start.operation = OperationOf(request.command);
    if (request.command == ReadCommand::Archive) start.archive = request.archive;
    start.targetName = meter.name;
    start.startedAt = QDateTime::currentDateTimeUtc();
    const StoreResult<RunId> begun = store_.beginRun(start);
    if (check(begun)) run_ = *begun.value;
}

bool StoreTurn::identify(const CurrentData& data, const QDateTime& readAt)
{
    if (failed()) return false;
    const StoreResult<MeterId> meter = store_.registerMeter(
        data.SerialNumber, targetName_, readAt, zone_.isValid() ? zone_ : StoreTimes::ComputerZone());
    if (!check(meter)) return false;
    meter_ = *meter.value;
    if (run_ && !check(store_.setRunMeter(*run_, *meter_))) return false;
    return check(store_.storeCurrentReading(*meter_, run_, readAt, data));
}

bool StoreTurn::keepClock(const ClockData& clock, const QDateTime& computerTime)
{
    if (failed() || !meter_) return false;
    return check(store_.storeClockReading(*meter_, run_, clock, computerTime));
}

bool StoreTurn::keepConfig(const ConfigReading& reading, const QDateTime& readAt)
{
    if (failed() || !meter_) return false;
    return check(store_.storeConfigReading(*meter_, run_, readAt, reading));
}

void StoreTurn::finish(MeterOutcome& outcome, int recordsRead)
{
    const bool failedBefore = failed();
    if (failedBefore) applyFailure(outcome);
    // Also after a failure: the run's row says what happened when the store still takes it.
    if (!run_) return;
    RunEnd end;
    end.outcome = RunOutcomeOf(outcome.result);
    end.message = outcome.message.isEmpty() && outcome.result != MeterResult::Read ? MeterResultText(outcome.result)
                                                                                   : outcome.message;
    end.recordsRead = recordsRead;
    end.endedAt = QDateTime::currentDateTimeUtc();
    if (!check(store_.finishRun(*run_, end)) && !failedBefore) applyFailure(outcome);
}

void StoreTurn::applyFailure(MeterOutcome& outcome) const
{
    // What was read and not kept is the worse news: the store's failure leads.
    const QString storeText = StoreErrorText(*failure_);
    outcome.message = outcome.message.isEmpty() ? storeText : storeText + QStringLiteral("; ") + outcome.message;
    if (outcome.result != MeterResult::Stopped && outcome.result != MeterResult::NotStarted)
        outcome.result = MeterResult::WriteFailed;
}

StoreSession::StoreSession(MeterStore& store, const ReadRequest& request)
    : store_(store)
    , request_(request)
{
}

std::unique_ptr<StoreTurn> StoreSession::beginTurn(const MeterTarget& meter)
{
    return std::make_unique<StoreTurn>(store_, request_, meter);
}
