// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>

namespace sim {

// What the transports did for one instrument (or, summed, for all): requests that reached
// it, replies that went out whole, and every fault injected by kind.
struct MeterStats {
    std::uint64_t requests = 0;
    std::uint64_t replies = 0;
    std::uint64_t drops = 0;
    std::uint64_t late = 0;
    std::uint64_t splits = 0;
    std::uint64_t wrongTransactionIds = 0;
    std::uint64_t wrongUnitIds = 0;
    std::uint64_t wrongLengths = 0;
    std::uint64_t badCrcs = 0;
    std::uint64_t exceptions = 0; // injected: the exception fault and a gateway's 0x0A / 0x0B
    // A request that came on a serial line (or RTU over TCP) while a reply was still owed on it:
    // two masters on one bus, or a client that did not wait.
    std::uint64_t overlaps = 0;
    // Serial frames no instrument could take: a bad CRC, too short or too long.
    std::uint64_t badFrames = 0;
    // Requests that came while the instrument was silent (its line cut): not counted in `requests`.
    std::uint64_t silenced = 0;

    MeterStats& operator+=(const MeterStats& other);
    bool operator==(const MeterStats&) const = default;

    // One line of key=value pairs: "requests=12 replies=11 drops=1 late=0 ...".
    QString line() const;
};

} // namespace sim
