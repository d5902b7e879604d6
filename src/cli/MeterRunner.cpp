#include "cli/MeterRunner.h"

#include "cli/OutputDir.h"

#include <QElapsedTimer>

#include <algorithm>
#include <memory>

namespace {

Task<MeterOutcome> ReadOneMeter(const ReadOptions& options, const MeterTarget& meter, MeterReader& reader,
    ReadingProgress& progress, StopRequest& stop);

// The meter's turn as a reading run in the store, ended whatever the outcome.
Task<MeterOutcome> ReadOneMeterIntoStore(const ReadOptions& options, const MeterTarget& meter, MeterReader& reader,
    ReadingProgress& progress, StopRequest& stop, StoreSession& store)
{
    const std::unique_ptr<StoreTurn> turn = store.beginTurn(meter);
    reader.useStoreTurn(turn.get());
    MeterOutcome outcome = co_await ReadOneMeter(options, meter, reader, progress, stop);
    reader.useStoreTurn(nullptr);
    turn->finish(outcome, outcome.records);
    co_return outcome;
}

Task<MeterOutcome> ReadOneMeter(const ReadOptions& options, const MeterTarget& meter, MeterReader& reader,
    ReadingProgress& progress, StopRequest& stop)
{
    const QString outputDir = options.manyMeters ? MeterOutputDir(options.outDir, meter.name) : options.outDir;
    if (WritesReports(options.request)) {
        if (auto reason = MakeOutputDir(outputDir)) {
            MeterOutcome outcome;
            outcome.result = MeterResult::WriteFailed;
            outcome.message = QStringLiteral("папка %1: %2").arg(outputDir, *reason);
            co_return outcome;
        }
    }
    MeterOutcome outcome;
    if (const std::optional<QString> reason = co_await reader.connect(meter)) {
        // A connection or a dial that Ctrl-C cut short is a stopped meter, not an unreachable one.
        outcome.result = stop.requested() ? MeterResult::Stopped : MeterResult::NotConnected;
        outcome.message = *reason;
    } else {
        outcome = co_await reader.read(options.request, meter, outputDir, progress, stop);
    }
    co_await reader.disconnect();
    co_return outcome;
}

} // namespace

MonotonicClock SteadyClock()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

bool WritesReports(const ReadRequest& request)
{
    if (request.command == ReadCommand::Archive) return !request.storeReadings || request.writeArchiveReport;
    return request.command == ReadCommand::Config && request.writeConfigReport;
}

Task<std::vector<MeterSummary>> RunMeters(const ReadOptions& options, MeterReader& reader, ReadingProgress& progress,
    StopRequest& stop, const MonotonicClock& clock, std::function<void(const MeterSummary&)> meterDone,
    StoreSession* store)
{
    std::vector<MeterSummary> rows;
    for (const MeterTarget& meter : options.meters) {
        MeterSummary row;
        row.name = meter.name;
        if (stop.requested()) {
            row.outcome.result = MeterResult::NotStarted;
            rows.push_back(row);
            continue;
        }
        const qint64 started = clock();
        // Two statements: GCC 12 mishandles a co_await in either arm of a conditional.
        if (store)
            row.outcome = co_await ReadOneMeterIntoStore(options, meter, reader, progress, stop, *store);
        else
            row.outcome = co_await ReadOneMeter(options, meter, reader, progress, stop);
        row.seconds = double(clock() - started) / 1000.0;
        if (meterDone) meterDone(row);
        rows.push_back(row);
    }
    co_return rows;
}

ExitCode ExitCodeOf(MeterResult result)
{
    switch (result) {
    case MeterResult::Read:
        return ExitCode::AllRead;
    case MeterResult::NotConnected:
        return ExitCode::NotConnected;
    case MeterResult::InstrumentFailed:
        return ExitCode::InstrumentFailed;
    case MeterResult::WriteFailed:
        return ExitCode::WriteFailed;
    case MeterResult::Stopped:
    case MeterResult::NotStarted:
        return ExitCode::Stopped;
    }
    return ExitCode::InstrumentFailed;
}

ExitCode RunExitCode(const std::vector<MeterSummary>& rows, bool manyMeters)
{
    if (!manyMeters) return rows.empty() ? ExitCode::AllRead : ExitCodeOf(rows.front().outcome.result);
    const auto stopped = [](const MeterSummary& row) {
        return row.outcome.result == MeterResult::Stopped || row.outcome.result == MeterResult::NotStarted;
    };
    if (std::any_of(rows.begin(), rows.end(), stopped)) return ExitCode::Stopped;
    const bool allRead = std::all_of(
        rows.begin(), rows.end(), [](const MeterSummary& row) { return row.outcome.result == MeterResult::Read; });
    return allRead ? ExitCode::AllRead : ExitCode::SomeMetersFailed;
}
