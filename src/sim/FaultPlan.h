// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <algorithm>
#include <bitset>
#include <cstdint>
#include <vector>

namespace sim {

// A stretch of the simulator's life in which some instruments read every request and answer
// none, as meters whose line is cut; they answer again afterwards.
struct SilentSpell {
    int firstMember = 0; // fleet members, counted from 0 as FleetMember counts them; both ends belong
    int lastMember = 0;
    std::int64_t fromMs = 0; // since the simulator started; `fromMs` belongs, `untilMs` no longer does
    std::int64_t untilMs = 0;

    bool operator==(const SilentSpell&) const = default;
};

// Ways the simulated instrument misbehaves on purpose. A count N of "every" means the
// Nth, 2Nth, ... reply (counted per instrument and transport from 1); 0 switches the fault off.
struct FaultPlan {
    int exceptionFunction = -1; // requests with this function code get an exception reply
    std::uint8_t exceptionCode = 4;
    int corruptCrcEvery = 0; // RTU only
    int dropEvery = 0;
    int replyDelayMs = 0; // every reply, as an instrument's own latency
    int lateEvery = 0; // these replies go `lateMs` later still (meant to be past the client's time-out)...
    int lateMs = 0; // ...but they do go, so a client that does not drain them may take them for the next reply
    // Split replies go out in two parts with this pause between. With `splitEvery` 0 every
    // Modbus TCP reply is split (and no RTU reply); otherwise every Nth reply on either transport.
    int tcpSplitPauseMs = 0;
    int splitEvery = 0;
    int splitAt = 0; // bytes in the first part of a split reply; 0: half the frame (inside the PDU)
    // Modbus TCP, not 0: the tail of a split reply waits for the reply to the next request on
    // the connection (the head of one reply, all of the next, then the rest of the first), as
    // a server does that answers a retry before it finished the earlier reply. A tail no next
    // request comes for goes after four split pauses.
    int interleaveSplits = 0;
    int wrongTransactionIdEvery = 0;
    int wrongUnitIdEvery = 0;
    int wrongLengthEvery = 0;
    int closeAfterRequests = 0; // TCP: the connection closes after replying to this many requests

    // Mixed faults for soaks: each request meets one fault with this probability, the kind
    // drawn from those its transport allows (drop, late, split across `lateMs`, a wrong
    // transaction identifier on Modbus TCP, a bad CRC on RTU). The same seed gives the
    // same faults for the same sequence of requests.
    double faultRate = 0.0;
    std::uint64_t seed = 1;
    // A line that degrades: the mixed fault rate grows by this much a minute of the simulator's
    // life, up to 1, so later rounds meet more faults.
    double faultRatePerMinute = 0.0;

    std::vector<SilentSpell> silentSpells;

    // Behind a gateway: unit identifiers whose path is down (exception 0x0A).
    std::bitset<256> unavailableUnits;

    // The mixed fault rate `lifeMs` after the simulator started.
    double faultRateAt(std::int64_t lifeMs) const
    {
        const double grown
            = faultRate + faultRatePerMinute * static_cast<double>(std::max<std::int64_t>(lifeMs, 0)) / 60'000.0;
        return std::min(grown, 1.0);
    }

    // Whether member `member` is silent `lifeMs` after the simulator started.
    bool isSilent(int member, std::int64_t lifeMs) const
    {
        return std::any_of(silentSpells.begin(), silentSpells.end(), [&](const SilentSpell& spell) {
            return member >= spell.firstMember && member <= spell.lastMember && lifeMs >= spell.fromMs
                && lifeMs < spell.untilMs;
        });
    }

    static bool hits(int every, std::uint64_t ordinal) { return every > 0 && ordinal % std::uint64_t(every) == 0; }

    // Whether the exception fault strikes this request.
    bool injectsException(const QByteArray& requestPdu) const
    {
        return exceptionFunction >= 0 && !requestPdu.isEmpty()
            && static_cast<std::uint8_t>(requestPdu[0]) == exceptionFunction;
    }
};

} // namespace sim
