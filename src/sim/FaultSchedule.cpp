// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/FaultSchedule.h"

#include <algorithm>

namespace sim {

namespace {

enum class RandomFault { Drop, Late, Split, WrongTransactionId, BadCrc };

} // namespace

// The generator is seeded on the first draw and again whenever the plan's seed differs from the
// last one used, so a changed seed starts a fresh sequence. The salt is multiplied in so that
// instruments sharing one seed draw different numbers.
double FaultSchedule::draw(std::uint64_t seed)
{
    if (!seeded_ || seededWith_ != seed) {
        seeded_ = true;
        seededWith_ = seed;
        state_ = seed ^ (salt_ * 0xD1B54A32D192ED03ULL);
    }
    // SplitMix64: the same numbers on every platform, unlike the standard distributions.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    // The top 53 bits over 2^53 give a double in [0, 1), never 1, with every value equally spaced.
    return static_cast<double>(z >> 11) / static_cast<double>(1ULL << 53);
}

FaultChoice FaultSchedule::next(const FaultPlan& plan, Transport transport, std::int64_t lifeMs)
{
    // Pre-incremented, so the first reply is ordinal 1 and "every 3" strikes replies 3, 6, 9 and
    // so on.
    const std::uint64_t ordinal = ++ordinal_;
    const bool tcp = transport == Transport::ModbusTcp;
    FaultChoice choice;
    choice.drop = FaultPlan::hits(plan.dropEvery, ordinal);
    choice.late = plan.lateMs > 0 && FaultPlan::hits(plan.lateEvery, ordinal);
    // Splitting needs a pause above 0. With `splitEvery` 0 the transport alone decides: every
    // Modbus TCP reply, no RTU reply.
    choice.split = plan.tcpSplitPauseMs > 0 && (plan.splitEvery > 0 ? FaultPlan::hits(plan.splitEvery, ordinal) : tcp);
    choice.splitPauseMs = plan.tcpSplitPauseMs;
    // Transaction identifier, unit identifier and length faults exist only in the Modbus TCP
    // header, and a bad CRC only on RTU.
    choice.wrongTransactionId = tcp && FaultPlan::hits(plan.wrongTransactionIdEvery, ordinal);
    choice.wrongUnitId = tcp && FaultPlan::hits(plan.wrongUnitIdEvery, ordinal);
    choice.wrongLength = tcp && FaultPlan::hits(plan.wrongLengthEvery, ordinal);
    choice.badCrc = !tcp && FaultPlan::hits(plan.corruptCrcEvery, ordinal);

    if (plan.faultRate > 0 || plan.faultRatePerMinute > 0) {
        // One draw per request, whether it strikes or not, so the sequence depends on nothing else;
        // on a degrading line the time decides only which of the draws strike.
        const double rate = plan.faultRateAt(lifeMs);
        const double u = draw(plan.seed);
        if (u < rate) {
            // Four slots cover the most kinds one transport can have: drop, late, split and one
            // transport-specific kind.
            RandomFault kinds[4];
            int count = 0;
            kinds[count++] = RandomFault::Drop;
            if (plan.lateMs > 0) {
                kinds[count++] = RandomFault::Late;
                kinds[count++] = RandomFault::Split;
            }
            kinds[count++] = tcp ? RandomFault::WrongTransactionId : RandomFault::BadCrc;
            // u is below rate here, so u / rate lies in [0, 1) and spreads the kinds evenly. With
            // rate 0.2, u 0.13 and four kinds, 0.65 * 4 = 2.6 picks index 2 (Split). The min keeps
            // rounding from reaching count.
            const int pick = std::min(count - 1, static_cast<int>(u / rate * count));
            switch (kinds[pick]) {
            case RandomFault::Drop:
                choice.drop = true;
                break;
            case RandomFault::Late:
                choice.late = true;
                break;
            case RandomFault::Split:
                // Across the client's time-out: the head before it, the tail after.
                choice.split = true;
                choice.splitPauseMs = plan.lateMs;
                break;
            case RandomFault::WrongTransactionId:
                choice.wrongTransactionId = true;
                break;
            case RandomFault::BadCrc:
                choice.badCrc = true;
                break;
            }
        }
    }
    // A late reply, whether from `lateEvery` or from the random draw, waits for the instrument's
    // own latency plus `lateMs`.
    choice.delayMs = plan.replyDelayMs + (choice.late ? plan.lateMs : 0);
    return choice;
}

} // namespace sim
