// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/StoreSession.h"

#include "cli/MeterResultTable.h"
#include "cli/MeterRunner.h"

namespace {

// Maps the read command to the store's operation; Comm becomes CommParams, and a value outside the
// five listed cases falls through the switch to Current.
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

} // namespace

StoreSession::StoreSession(StoreThread& store, const ReadRequest& request)
    : store_(store)
    , request_(request)
{
}

// Each meter gets a turn of its own on the one store; the archive kind is filled in only for the
// Archive command, so other turns leave the start's default.
std::unique_ptr<StoreTurn> StoreSession::beginTurn(const MeterTarget& meter)
{
    StoreTurnStart start;
    start.operation = OperationOf(request_.command);
    if (request_.command == ReadCommand::Archive) start.archive = request_.archive;
    start.targetName = meter.name;
    // LineKey(meter) is what the turn keys the meter's connection by.
    start.link = LineKey(meter);
    start.zone = meter.zone;
    // A --targets line's tags, even none; a single meter keeps what the store has.
    if (!meter.name.isEmpty()) start.tags = meter.tags;
    return std::make_unique<StoreTurn>(store_, start);
}

// Passes the meter's result, its store outcome, its text, its message and its record count to the
// turn, and waits for the turn to finish; without a store failure the outcome stays as it was.
Task<void> FinishStoreTurn(StoreTurn& turn, MeterOutcome& outcome)
{
    TurnEnd told;
    told.outcome = MeterResultRowOf(outcome.result).storeOutcome;
    told.message = outcome.message;
    told.outcomeText = MeterResultText(outcome.result);
    told.recordsRead = outcome.records;
    const TurnEnd end = co_await turn.finish(told);
    if (!end.storeFailure) co_return;
    // The store turns every outcome but a stop into a failed write.
    if (end.outcome == RunOutcome::WriteFailed) outcome.result = MeterResult::WriteFailed;
    // On a store failure the message always becomes the store's, even when the result was a stop
    // and is kept.
    outcome.message = end.message;
}
