// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/RunMetrics.h"

#include "cli/MeterResultTable.h"

namespace {

// Forwards every step to the reader it wraps; when its turn is over, hands
// the counts of its link to the run's metrics.
class CountingReader : public MeterReader {
public:
    CountingReader(std::unique_ptr<MeterReader> inner, RunMetrics& metrics)
        : inner_(std::move(inner))
        , metrics_(metrics)
    {
    }
    ~CountingReader() override
    {
        // Counts are handed over only when the inner reader keeps a tally and connect was called,
        // since the position comes from connect; a reader destroyed before connect adds nothing.
        if (const auto* tallied = dynamic_cast<const TalliedReader*>(inner_.get()); tallied && position_)
            metrics_.tallied(*position_, tallied->tally());
    }

    Task<std::optional<ConnectFailure>> connect(const MeterTarget& meter) override
    {
        // Stored before delegating, so even a failed connect files its tally under the meter's
        // position.
        position_ = meter.position;
        return inner_->connect(meter);
    }
    Task<MeterOutcome> read(const ReadRequest& request, const MeterTarget& meter, const QString& outputDir,
        ReadingProgress& progress, StopRequest& stop) override
    {
        return inner_->read(request, meter, outputDir, progress, stop);
    }
    void useStoreTurn(StoreTurn* turn) override { inner_->useStoreTurn(turn); }
    Task<void> disconnect() override { return inner_->disconnect(); }
    void traceFramesTo(std::vector<TraceOutput*> outputs) override { inner_->traceFramesTo(std::move(outputs)); }

private:
    std::unique_ptr<MeterReader> inner_;
    RunMetrics& metrics_;
    std::optional<int> position_;
};

std::optional<double> NumberField(const ReadingFields& fields, const char* key)
{
    for (const ReadingField& field : fields)
        if (field.key == QLatin1String(key) && field.value.isDouble()) return field.value.toDouble();
    return std::nullopt;
}

} // namespace

class RunMetrics::Observer : public RunObserver {
public:
    Observer(RunObserver& next, RunMetrics& metrics)
        : next_(next)
        , metrics_(metrics)
    {
    }
    ReadingProgress& meterStarted(const MeterTarget& meter, std::size_t index) override
    {
        // Kept by index so that meterEnded can add the meter's line key and tags.
        targets_[index] = meter;
        return next_.meterStarted(meter, index);
    }
    void meterEnded(const MeterSummary& row, std::size_t index) override
    {
        const auto target = targets_.find(index);
        // A row whose meter never started is filed without line key or tags.
        metrics_.meterEnded(row, target == targets_.end() ? nullptr : &target->second);
        next_.meterEnded(row, index);
    }
    // Rows set aside for another round pass straight on; only meterEnded is counted.
    void meterToRetry(const MeterSummary& row, std::size_t index) override { next_.meterToRetry(row, index); }

private:
    RunObserver& next_;
    RunMetrics& metrics_;
    std::map<std::size_t, MeterTarget> targets_;
};

RunMetrics::RunMetrics() = default;
RunMetrics::~RunMetrics() = default;

MeterReaderFactory RunMetrics::countingReaders(MeterReaderFactory makeReader)
{
    // Captures this: the RunMetrics must outlive every reader made, since each one writes to it
    // when destroyed.
    return [this, makeReader = std::move(makeReader)]() -> std::unique_ptr<MeterReader> {
        return std::make_unique<CountingReader>(makeReader(), *this);
    };
}

RunObserver& RunMetrics::observing(RunObserver& next)
{
    // Each call replaces the observer kept here; the returned reference points at the one just
    // made.
    observer_ = std::make_unique<Observer>(next, *this);
    return *observer_;
}

void RunMetrics::meterEnded(const MeterSummary& row, const MeterTarget* meter)
{
    // Keyed by position: a later attempt of the same meter overwrites these fields, while tallied
    // adds to its own.
    MeterMetrics& m = meters_[row.position];
    m.name = row.name;
    m.position = row.position;
    if (meter) {
        // Without a known target, the line key and tags of an earlier row stay.
        m.link = LineKey(*meter);
        m.tags = meter->tags;
    }
    m.result = row.outcome.result;
    m.seconds = row.seconds;
    m.startedAt = row.startedAt;
    m.recordsRead = row.outcome.records;
    m.attempts = row.attempts;
    const ReadingFields& values = row.outcome.values;
    // The serial number arrives as a double and is truncated to int; a row without one keeps the
    // earlier value.
    if (const auto serial = NumberField(values, "serial_number")) m.serialNumber = int(*serial);
    m.flowM3h = NumberField(values, "flow_m3h");
    m.pressureKgfCm2 = NumberField(values, "pressure_kgf_cm2");
    m.forwardM3 = NumberField(values, "forward_total_m3");
    m.reverseM3 = NumberField(values, "reverse_total_m3");
    m.workHours = NumberField(values, "work_time_h");
    // The moment the row was filed, set only for a successful read; a later failed attempt leaves
    // an earlier readAt in place.
    if (m.result == MeterResult::Read) m.readAt = QDateTime::currentDateTimeUtc();
}

void RunMetrics::tallied(int position, const ExchangeTally& tally)
{
    // operator[] makes the entry whichever of tallied and meterEnded comes first.
    MeterMetrics& m = meters_[position];
    m.position = position;
    m.tallied = true;
    // Every attempt of the meter (--retry) adds its link's counts.
    m.retries += tally.retries();
    // Failure counts are summed per kind over every attempt.
    for (const auto& [kind, count] : tally.failures())
        m.failures[kind] += count;
}

void RunMetrics::addStored(const std::vector<WatchedMeter>& stored)
{
    for (auto& [position, m] : meters_) {
        const WatchedMeter* found = nullptr;
        for (const WatchedMeter& candidate : stored) {
            // Matching serial numbers end the search at once.
            if (m.serialNumber && candidate.serialNumber && *candidate.serialNumber == *m.serialNumber) {
                found = &candidate;
                break;
            }
            // A meter with a serial number matches only by it; candidates without an id are
            // skipped for name and time matching.
            if (m.serialNumber || !candidate.id) continue;
            // No break here: among several candidates of the same name, the last one wins.
            if (!m.name.isEmpty() && candidate.name == m.name) found = &candidate;
            // A single meter has no name: it is the one this run read into the store.
            if (m.name.isEmpty() && m.startedAt.isValid() && candidate.lastSuccess
                && *candidate.lastSuccess >= m.startedAt)
                found = &candidate;
        }
        if (!found) continue;
        // The store supplies the serial number when the run did not read one.
        if (!m.serialNumber && found->serialNumber) m.serialNumber = *found->serialNumber;
        m.archives = found->archives;
    }
}

RunMetricsData RunMetrics::finish(double seconds, int exitCode) const
{
    RunMetricsData run;
    // The map is ordered by position, so the meters come out in their targets-file order.
    for (const auto& [position, m] : meters_)
        // A meter a stop kept from its turn taught nothing; the run counts it.
        if (MeterResultRowOf(m.result).turnBegan) run.meters.push_back(m);
    for (const auto& [position, m] : meters_)
        if (!MeterResultRowOf(m.result).turnBegan) ++run.notStarted;
    run.seconds = seconds;
    run.exitCode = exitCode;
    run.endedAt = QDateTime::currentDateTimeUtc();
    return run;
}
