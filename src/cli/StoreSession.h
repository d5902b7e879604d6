#pragma once

#include "cli/MeterOutcome.h"
#include "cli/ReadOptions.h"
#include "store/MeterStore.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

// One meter's turn in the store: its reading run, the meter once its serial
// number is known, and the first failure of the store on the way. Every step
// after a failure is skipped: the run's end says what went wrong.
class StoreTurn {
public:
    StoreTurn(MeterStore& store, const ReadRequest& request, const MeterTarget& meter);

    MeterStore& store() { return store_; }
    std::optional<RunId> run() const { return run_; }
    std::optional<MeterId> meter() const { return meter_; }
    bool failed() const { return failure_.has_value(); }
    const std::optional<StoreError>& failure() const { return failure_; }

    // The meter of this serial number, known from its current data: it joins
    // the run, and the current data read with it is kept.
    bool identify(const CurrentData& data, const QDateTime& readAt);
    bool keepClock(const ClockData& clock, const QDateTime& computerTime);
    bool keepConfig(const ConfigReading& reading, const QDateTime& readAt);

    // Keeps a step's outcome: false once the store has failed, the first failure kept.
    template <typename Value> bool check(const StoreResult<Value>& result)
    {
        if (result.ok()) return true;
        if (!failure_) failure_ = result.error;
        return false;
    }

    // Ends the run with the meter's outcome. A failure of the store turns an
    // outcome that would have been a success into a failed write naming the store.
    void finish(MeterOutcome& outcome, int recordsRead);

private:
    void applyFailure(MeterOutcome& outcome) const;

    MeterStore& store_;
    QString targetName_;
    QTimeZone zone_; // the zone the meter's clock keeps; invalid: the computer's
    std::optional<RunId> run_;
    std::optional<MeterId> meter_;
    std::optional<StoreError> failure_;
};

// The store of a mirat-read run, opened once; each meter's turn begins here.
class StoreSession {
public:
    StoreSession(MeterStore& store, const ReadRequest& request);

    std::unique_ptr<StoreTurn> beginTurn(const MeterTarget& meter);

private:
    MeterStore& store_;
    ReadRequest request_;
};
