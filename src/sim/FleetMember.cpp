// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/FleetMember.h"

#include "sim/WireBytes.h"

namespace sim {

namespace {

constexpr std::int64_t kForwardStepPerIndex = 100'000;
constexpr std::size_t kForwardTotalOffset = 8; // in a record, as ArchiveEntry lays it out

} // namespace

InstrumentState FleetMember(const InstrumentState& first, int index)
{
    InstrumentState member = first;
    if (index == 0) return member;
    const auto serial = static_cast<std::uint16_t>(member.holdingAt(reg::kConfigSerialNumber) + index);
    member.holdingAt(reg::kConfigSerialNumber) = serial;
    // The serial number is what tells the fleet apart, even where a scenario fixed the current data's copy.
    member.inputAt(reg::kSerialNumber) = serial;

    const std::int64_t step = kForwardStepPerIndex * index;
    const std::size_t forwardAt = reg::kForwardTotal - reg::kInputFirst;
    bool pinned = false;
    for (std::size_t i = 0; i < 4; ++i)
        pinned = pinned || member.pinnedInput.test(forwardAt + i);
    if (!pinned) {
        std::uint64_t forward = 0;
        for (std::size_t i = 0; i < 4; ++i)
            forward = forward << 16 | member.input[forwardAt + i];
        forward += static_cast<std::uint64_t>(step);
        for (std::size_t i = 0; i < 4; ++i)
            member.input[forwardAt + i] = static_cast<std::uint16_t>(forward >> (48 - 16 * i));
    }
    for (auto& records : member.archives) {
        // Only the forward total's bytes change; the rest of each record stays as it was given.
        for (RecordBytes& record : records)
            PutU64(
                &record[kForwardTotalOffset], GetU64(&record[kForwardTotalOffset]) + static_cast<std::uint64_t>(step));
    }
    return member;
}

} // namespace sim
