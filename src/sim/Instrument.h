// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sim/InstrumentState.h"

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace sim {

// A source of monotonic milliseconds; tests pass their own to move time by hand.
using MonotonicClock = std::function<qint64()>;
MonotonicClock SystemMonotonicClock();

// The register model of one instrument: a running clock, current data that follows
// the clock and the flow, and three archives that grow on the hour, day and month.
class Instrument {
public:
    explicit Instrument(InstrumentState state, MonotonicClock clock = SystemMonotonicClock());

    // Each returns the values of `count` registers from `first`; the caller has checked the range.
    std::vector<std::uint16_t> readHolding(std::uint16_t first, int count);
    std::vector<std::uint16_t> readInput(std::uint16_t first, int count);
    // False when the values are not acceptable (an impossible date for the clock); nothing is stored then.
    bool writeHolding(std::uint16_t first, const std::vector<std::uint16_t>& values);

    // Index 0 is the oldest record, recordCount - 1 the newest; the count registers say the same.
    int recordCount(ArchiveKind kind);
    std::optional<RecordBytes> record(ArchiveKind kind, int index);
    int archiveCapacity(ArchiveKind kind) const { return capacity_[static_cast<std::size_t>(kind)]; }
    // Drops the oldest records at once when the archive holds more.
    void setArchiveCapacity(ArchiveKind kind, int capacity);
    // A new record that carries on from the newest: an hour (a day, a month) later, with the
    // totals grown by the starting flow over that time and the work time by the time itself.
    // An empty archive gets the current data at the start of the current hour (day, month).
    void appendNextRecord(ArchiveKind kind);
    // Whether the hours the clock passes add hourly records (they do unless told otherwise).
    void setHourlyRecordsFromClock(bool on) { hourlyFromClock_ = on; }

    QDateTime deviceTime() const;
    std::uint8_t networkAddress() const;
    void setNetworkAddress(std::uint8_t address);
    std::uint16_t serialNumber() const;
    const InstrumentState& state() const { return state_; }

private:
    void refresh();
    void setClock(const QDateTime& deviceTime);
    void updateClockRegisters(const QDateTime& now);
    void updateLiveData(const QDateTime& now);
    void archiveOnNewHour(const QDateTime& now);
    void appendRecord(ArchiveKind kind, const QDateTime& stamp);
    void pushRecord(ArchiveKind kind, const RecordBytes& record);
    void setInputIfFree(std::uint16_t address, std::uint16_t value);

    InstrumentState state_;
    MonotonicClock clock_;
    qint64 clockSetAtMs_ = 0;
    QDateTime clockAtSet_;
    qint64 liveStartMs_ = 0;
    QDateTime lastArchivedHour_;
    bool hourlyFromClock_ = true;
    std::array<int, kArchiveKindCount> capacity_ {};

    // Values of the running data when it started; the data moves from them.
    float baseFlow_ = 0;
    float basePressure_ = 0;
    std::uint64_t baseForward_ = 0;
    std::uint64_t baseReverse_ = 0;
    std::uint32_t baseWorkTime_ = 0;
    std::uint32_t baseRunTime_ = 0;
};

} // namespace sim
