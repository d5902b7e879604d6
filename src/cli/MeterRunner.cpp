// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MeterRunner.h"

#include "cli/OutputDir.h"
#include "cli/SerialDeviceName.h"
#include "link/Waiter.h"

#include <QElapsedTimer>
#include <QFileInfo>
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

// The meters of one run: which wait on which line, which run, which ended.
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
    {
        for (std::size_t index = 0; index < options.meters.size(); ++index) {
            const QString line = LineKey(options.meters[index]);
            std::deque<std::size_t>& waiting = waiting_[line];
            if (waiting.empty()) ready_.insert(index);
            waiting.push_back(index);
            lineOf_.push_back(line);
        }
    }

    Task<std::vector<MeterSummary>> run()
    {
        startMore();
        if (unfinished_ > 0) co_await allEnded_.wait();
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
        row.startedAt = QDateTime::currentDateTime();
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
            co_await storeTurn->finish(row.outcome);
        }
        ended(index, std::move(row), slotFreed);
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

    void ended(std::size_t index, MeterSummary row, bool slotFreed)
    {
        rows_[index] = std::move(row);
        ended_[index] = true;
        observer_.meterEnded(rows_[index], index);
        // The values went out with the meter's own lines; a run of thousands keeps only what the table shows.
        rows_[index].outcome.values = {};
        rows_[index].outcome.archiveRecords = {};
        --unfinished_;
        if (!slotFreed) freeSlot(index);
        if (unfinished_ == 0) allEnded_.complete(true);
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
    std::vector<QString> lineOf_;
    std::map<QString, std::deque<std::size_t>> waiting_; // each line's meters not yet begun, in order
    std::set<std::size_t> ready_; // the first waiting meter of each line that is free
    int running_ = 0; // meters holding a slot: connected, or about to be
    int unfinished_ = 0; // meters begun and not ended, the store's writes of their turns included
    Waiter<bool> allEnded_ { true };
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
    if (meter.settings.Type != 0)
        return QStringLiteral("tcp:%1:%2").arg(meter.settings.IP_Addr.toLower()).arg(meter.settings.EthernetPort);
#if defined(Q_OS_UNIX)
    // /dev/serial/by-id/... and /dev/ttyUSB0 are one bus.
    const QString location = SerialDeviceLocation(meter.serialDevice);
    const QString canonical = QFileInfo(location).canonicalFilePath();
    return QStringLiteral("serial:") + (canonical.isEmpty() ? QFileInfo(location).absoluteFilePath() : canonical);
#else
    return QStringLiteral("serial:") + meter.serialDevice.toUpper();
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
