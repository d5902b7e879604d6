// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sim/FaultSchedule.h"
#include "sim/Instrument.h"
#include "sim/MeterStats.h"

#include <cstdint>
#include <vector>

namespace sim {

// One simulated instrument with what its transports keep about it: the counts of what
// they did, and where each transport's faults have got to.
struct Meter {
    // `index`: the fleet member it is; `lifeMs`: how long the simulator has run, which
    // silences and a degrading line follow.
    Meter(
        InstrumentState state, int index, MonotonicClock lifeMs = [] { return qint64(0); },
        MonotonicClock clock = SystemMonotonicClock())
        : instrument(std::move(state), std::move(clock))
        , index(index)
        , lifeMs(std::move(lifeMs))
        , tcpFaults(static_cast<std::uint64_t>(index))
        , rtuFaults(static_cast<std::uint64_t>(index))
    {
    }

    FaultSchedule& faults(Transport transport) { return transport == Transport::ModbusTcp ? tcpFaults : rtuFaults; }
    // What happens to the reply to the request that just came.
    FaultChoice nextFaults(const FaultPlan& plan, Transport transport)
    {
        return faults(transport).next(plan, transport, lifeMs());
    }
    // Whether its line is cut now: a request that comes is read and goes unanswered.
    bool isSilent(const FaultPlan& plan) const { return !plan.silentSpells.empty() && plan.isSilent(index, lifeMs()); }

    Instrument instrument;
    int index;
    MonotonicClock lifeMs;
    MeterStats stats;
    FaultSchedule tcpFaults;
    FaultSchedule rtuFaults;
};

// The instruments one endpoint reaches: a single instrument, which answers whatever unit
// identifier a Modbus TCP request carries, or several behind a gateway. A gateway routes
// a unit identifier to the instrument whose network address it is, as it would put the
// request on its RS-485 bus.
class MeterGroup {
public:
    MeterGroup(std::vector<Meter*> meters, bool gateway)
        : meters_(std::move(meters))
        , gateway_(gateway)
    {
    }

    bool isGateway() const { return gateway_; }
    const std::vector<Meter*>& meters() const { return meters_; }

    // Modbus TCP: the instrument a unit identifier reaches; none when the gateway holds no such unit.
    Meter* forUnit(std::uint8_t unit) { return gateway_ ? forAddress(unit) : meters_.front(); }
    // A serial line: the instrument with this network address; none means silence on the bus.
    Meter* forAddress(std::uint8_t address)
    {
        for (Meter* meter : meters_)
            if (meter->instrument.networkAddress() == address) return meter;
        return nullptr;
    }

    // What belongs to no instrument: damaged frames, requests to units the gateway does not hold.
    MeterStats& stats() { return stats_; }
    const MeterStats& stats() const { return stats_; }

private:
    std::vector<Meter*> meters_;
    bool gateway_;
    MeterStats stats_;
};

} // namespace sim
