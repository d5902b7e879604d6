// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sim/FaultPlan.h"

#include <cstdint>

namespace sim {

enum class Transport { ModbusTcp, Rtu };

// What happens to one reply.
struct FaultChoice {
    bool drop = false;
    bool late = false;
    bool split = false;
    bool wrongTransactionId = false;
    bool wrongUnitId = false;
    bool wrongLength = false;
    bool badCrc = false;
    int delayMs = 0; // before the reply (or its first part) goes
    int splitPauseMs = 0;
};

// Decides, reply by reply, which faults of a plan strike one instrument on one transport.
// The counts of "every N" faults and the random draws both run on from reply to reply,
// across connections, so a sequence of requests meets the same faults every time.
class FaultSchedule {
public:
    // `salt` tells instruments apart, so a fleet with one seed does not fail in step.
    explicit FaultSchedule(std::uint64_t salt = 0)
        : salt_(salt)
    {
    }

    // `lifeMs`: how long the simulator has run, which a degrading line's fault rate follows.
    FaultChoice next(const FaultPlan& plan, Transport transport, std::int64_t lifeMs = 0);

private:
    double draw(std::uint64_t seed);

    std::uint64_t salt_;
    std::uint64_t ordinal_ = 0;
    std::uint64_t state_ = 0;
    std::uint64_t seededWith_ = 0;
    bool seeded_ = false;
};

} // namespace sim
