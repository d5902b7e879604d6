// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MeterRunner.h"

#include "app/LinkName.h"
#include "cli/MeterResultTable.h"
#include "cli/OutputDir.h"
#include "cli/SerialDeviceName.h"
#include "link/PauseTimer.h"
#include "link/Waiter.h"
#include "store/StoreTimes.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <deque>
#include <map>
#include <memory>
#include <set>

namespace {

// Open files a run keeps for itself (standard streams, the signal pipe, the
// event loop's own, a store connection), and what a meter may hold at once
// (its connection, a report written aside, its folder).
constexpr long kOpenFilesOfTheRun = 64;
constexpr long kOpenFilesPerMeter = 4;

// Resumes the awaiting coroutine from the event loop: a meter's connection
// reports its last step from its own call stack, and must not be destroyed
// before that call has returned.
struct NextTurn {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiting) const
    {
        QTimer::singleShot(0, [waiting] { waiting.resume(); });
    }
    void await_resume() const noexcept { }
};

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
    if (const std::optional<ConnectFailure> failure = co_await reader.connect(meter)) {
        // A connection or a dial that Ctrl-C cut short is a stopped meter, not an unreachable one.
        outcome.result = stop.requested() ? MeterResult::Stopped : MeterResult::NotConnected;
        outcome.message = failure->message;
        outcome.worthRetrying = failure->worthRetrying && !stop.requested();
    } else {
        outcome = co_await reader.read(options.request, meter, outputDir, progress, stop);
    }
    co_await reader.disconnect();
    co_return outcome;
}

// The archive records of all a meter's attempts, each once: a later attempt
// reads again what an earlier one had read before it failed.
QJsonArray DistinctRecords(const QJsonArray& earlier, const QJsonArray& latest)
{
    if (earlier.isEmpty()) return latest;
    QJsonArray all = earlier;
    QSet<QByteArray> seen;
    for (const QJsonValue& record : earlier)
        seen.insert(QJsonDocument(record.toObject()).toJson(QJsonDocument::Compact));
    for (const QJsonValue& record : latest)
        if (!seen.contains(QJsonDocument(record.toObject()).toJson(QJsonDocument::Compact))) all.append(record);
    return all;
}

// The meters of one run: which wait on which line, which run, which ended,
// and which are to be read again at the round's end (--retry).
class FleetRun {
public:
    FleetRun(const ReadOptions& options, const MeterReaderFactory& makeReader, RunObserver& observer, StopRequest& stop,
        const MonotonicClock& clock, int concurrent, StoreSession* store)
        : options_(options)
        , makeReader_(makeReader)
        , observer_(observer)
        , stop_(stop)
        , clock_(clock)
        , concurrent_(concurrent)
        , store_(store)
        , rows_(options.meters.size())
        , ended_(options.meters.size(), false)
        , held_(options.meters.size(), false)
        , attempts_(options.meters.size(), 0)
        , earlierRecords_(options.meters.size())
    {
        for (const MeterTarget& meter : options.meters)
            lineOf_.push_back(LineKey(meter));
    }

    Task<std::vector<MeterSummary>> run()
    {
        std::vector<std::size_t> pass(rows_.size());
        for (std::size_t index = 0; index < pass.size(); ++index)
            pass[index] = index;
        for (int round = 0;; ++round) {
            retryRoundsLeft_ = options_.retryRounds - round;
            co_await runPass(pass);
            pass = heldMeters();
            if (pass.empty() || stop_.requested()) break;
            // The line gets time to come back before the failed meters are asked again.
            const bool paused = co_await pauseBeforeRetry();
            if (!paused || stop_.requested()) break;
        }
        // A stop came before their next attempt: the held meters end as stopped, saying why they were held.
        for (std::size_t index : heldMeters()) {
            MeterSummary row = std::move(rows_[index]);
            row.outcome.result = MeterResult::Stopped;
            row.outcome.message = QStringLiteral("%1; остановлено до повторного чтения").arg(row.outcome.message);
            endRow(index, std::move(row));
        }
        // After a stop the meters that never began end here, in their order.
        for (std::size_t index = 0; index < rows_.size(); ++index) {
            if (ended_[index]) continue;
            MeterSummary& row = rows_[index];
            row.name = options_.meters[index].name;
            row.position = options_.meters[index].position;
            row.outcome.result = MeterResult::NotStarted;
            ended_[index] = true;
            observer_.meterEnded(row, index);
        }
        co_return std::move(rows_);
    }

private:
    // Reads the meters of `indices` (in the targets file's order), up to
    // `concurrent_` at once and one at a time a line, until each has ended or
    // is held for the next round.
    Task<void> runPass(const std::vector<std::size_t>& indices)
    {
        waiting_.clear();
        ready_.clear();
        for (std::size_t index : indices) {
            std::deque<std::size_t>& waiting = waiting_[lineOf_[index]];
            if (waiting.empty()) ready_.insert(index);
            waiting.push_back(index);
        }
        passEnded_.reset();
        startMore();
        if (unfinished_ > 0) co_await passEnded_.wait();
    }

    std::vector<std::size_t> heldMeters() const
    {
        std::vector<std::size_t> held;
        for (std::size_t index = 0; index < held_.size(); ++index)
            if (held_[index]) held.push_back(index);
        return held;
    }

    // --retry-delay, cut short by a stop: false then.
    Task<bool> pauseBeforeRetry()
    {
        PauseTimer pause;
        const StopRequest::Listening listening = stop_.listen([&pause] { pause.abort(); });
        co_return co_await pause.wait(options_.retryDelayMs);
    }

    void startMore()
    {
        while (running_ < concurrent_ && !ready_.empty() && !stop_.requested()) {
            const std::size_t index = *ready_.begin();
            ready_.erase(ready_.begin());
            waiting_[lineOf_[index]].pop_front();
            ++running_;
            ++unfinished_;
            Start(turn(index));
        }
    }

    Task<void> turn(std::size_t index)
    {
        const MeterTarget& meter = options_.meters[index];
        ReadingProgress& progress = observer_.meterStarted(meter, index);
        MeterSummary row;
        row.name = meter.name;
        row.position = meter.position;
        // In the computer's zone by name: its offset is then known without asking the system each time.
        row.startedAt = QDateTime::currentDateTimeUtc().toTimeZone(StoreTimes::ComputerZone());
        row.attempts = ++attempts_[index];
        const qint64 started = clock_();
        std::unique_ptr<MeterReader> reader = makeReader_();
        // --db: the meter's turn is a reading run in the store, ended whatever the outcome.
        const std::unique_ptr<StoreTurn> storeTurn = store_ ? store_->beginTurn(meter) : nullptr;
        reader->useStoreTurn(storeTurn.get());
        row.outcome = co_await ReadOneMeter(options_, meter, *reader, progress, stop_);
        reader->useStoreTurn(nullptr);
        row.seconds = double(clock_() - started) / 1000.0;
        co_await NextTurn();
        reader.reset();
        bool slotFreed = false;
        if (storeTurn) {
            // The line and the slot go to the next meter while the store catches up with this one's writes.
            freeSlot(index);
            slotFreed = true;
            co_await FinishStoreTurn(*storeTurn, row.outcome);
        }
        row.outcome.archiveRecords = DistinctRecords(earlierRecords_[index], row.outcome.archiveRecords);
        const bool retry = retryRoundsLeft_ > 0 && row.outcome.result != MeterResult::Read && row.outcome.worthRetrying
            && !stop_.requested();
        if (retry)
            held(index, std::move(row));
        else
            endRow(index, std::move(row));
        turnEnded(index, slotFreed);
        // Nothing here may touch the run any more: the last meter's end has handed the rows on.
    }

    // The meter's connection is closed: the next meter of its line may begin.
    void freeSlot(std::size_t index)
    {
        --running_;
        std::deque<std::size_t>& waiting = waiting_[lineOf_[index]];
        if (!waiting.empty()) ready_.insert(waiting.front());
        startMore();
    }

    // The meter is read again in the next round; what it read so far is kept for its end.
    void held(std::size_t index, MeterSummary row)
    {
        held_[index] = true;
        earlierRecords_[index] = row.outcome.archiveRecords;
        rows_[index] = std::move(row);
        observer_.meterToRetry(rows_[index], index);
        // Records would go out twice otherwise: once here, once in the row that ends the meter.
        rows_[index].outcome.archiveRecords = {};
    }

    void endRow(std::size_t index, MeterSummary row)
    {
        held_[index] = false;
        earlierRecords_[index] = {};
        rows_[index] = std::move(row);
        ended_[index] = true;
        observer_.meterEnded(rows_[index], index);
        // The values went out with the meter's own lines; a run of thousands keeps only what the table shows.
        rows_[index].outcome.values = {};
        rows_[index].outcome.archiveRecords = {};
    }

    void turnEnded(std::size_t index, bool slotFreed)
    {
        --unfinished_;
        if (!slotFreed) freeSlot(index);
        if (unfinished_ == 0) passEnded_.complete(true);
    }

    const ReadOptions& options_;
    const MeterReaderFactory& makeReader_;
    RunObserver& observer_;
    StopRequest& stop_;
    const MonotonicClock& clock_;
    const int concurrent_;
    StoreSession* store_; // --db: each meter's turn a reading run there
    std::vector<MeterSummary> rows_;
    std::vector<bool> ended_;
    std::vector<bool> held_; // failed on its line; read again next round
    std::vector<int> attempts_;
    std::vector<QJsonArray> earlierRecords_; // the held meters' records, until they end
    std::vector<QString> lineOf_;
    std::map<QString, std::deque<std::size_t>> waiting_; // each line's meters not yet begun, in order
    std::set<std::size_t> ready_; // the first waiting meter of each line that is free
    int running_ = 0; // meters holding a slot: connected, or about to be
    int unfinished_ = 0; // meters begun and not ended, the store's writes of their turns included
    int retryRoundsLeft_ = 0;
    Waiter<bool> passEnded_ { true };
};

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

QString LineKey(const MeterTarget& meter)
{
    if (meter.settings.Type != 0) return TcpLinkName(meter.settings.IP_Addr, meter.settings.EthernetPort);
#if defined(Q_OS_UNIX)
    // /dev/serial/by-id/... and /dev/ttyUSB0 are one bus.
    const QString location = SerialDeviceLocation(meter.serialDevice);
    const QString canonical = QFileInfo(location).canonicalFilePath();
    return SerialLinkName(canonical.isEmpty() ? QFileInfo(location).absoluteFilePath() : canonical);
#else
    return SerialLinkName(meter.serialDevice.toUpper());
#endif
}

int ConcurrentMeters(int jobs, long openFileLimit)
{
    const long room = std::max(1L, (openFileLimit - kOpenFilesOfTheRun) / kOpenFilesPerMeter);
    return int(std::min(std::max(long(jobs), 1L), room));
}

Task<std::vector<MeterSummary>> RunMeters(const ReadOptions& options, MeterReaderFactory makeReader,
    RunObserver& observer, StopRequest& stop, const MonotonicClock& clock, long openFileLimit, StoreSession* store)
{
    const int concurrent = ConcurrentMeters(options.jobs, openFileLimit);
    FleetRun run(options, makeReader, observer, stop, clock, concurrent, store);
    co_return co_await run.run();
}

ExitCode ExitCodeOf(MeterResult result)
{
    return MeterResultRowOf(result).exitCode;
}

ExitCode RunExitCode(const std::vector<MeterSummary>& rows, bool manyMeters)
{
    if (!manyMeters) return rows.empty() ? ExitCode::AllRead : ExitCodeOf(rows.front().outcome.result);
    const auto stopped
        = [](const MeterSummary& row) { return MeterResultRowOf(row.outcome.result).exitCode == ExitCode::Stopped; };
    if (std::any_of(rows.begin(), rows.end(), stopped)) return ExitCode::Stopped;
    const bool allRead = std::all_of(
        rows.begin(), rows.end(), [](const MeterSummary& row) { return row.outcome.result == MeterResult::Read; });
    return allRead ? ExitCode::AllRead : ExitCode::SomeMetersFailed;
}
