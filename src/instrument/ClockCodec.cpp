// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/ClockCodec.h"

#include "link/BigEndian.h"

namespace {

// The fields in register order.
std::array<std::int16_t ClockData::*, 7> fieldsInRegisterOrder()
{
    // Second first, Year last: each member is one 16-bit register, so its place in this list times
    // two is its byte offset in the block. Decode and encode both walk this one list, so they
    // always agree on the order.
    return { &ClockData::Second, &ClockData::Minute, &ClockData::Hour, &ClockData::Day, &ClockData::DayOfWeek,
        &ClockData::Month, &ClockData::Year };
}

} // namespace

ClockData DecodeClock(std::span<const std::uint8_t> bytes)
{
    ClockData clock;
    std::size_t offset = 0;
    for (auto field : fieldsInRegisterOrder()) {
        // Each field takes the next two bytes as a signed word, with offsets 0, 2, … 12 across the
        // seven registers.
        clock.*field = BigEndian::i16(bytes, offset);
        offset += 2;
    }
    return clock;
}

ClockImage EncodeClock(const ClockData& clock)
{
    ClockImage image {};
    std::size_t offset = 0;
    for (auto field : fieldsInRegisterOrder()) {
        // The cast keeps the bit pattern, so a field of -1 is written as FF FF and decodes back to
        // -1.
        BigEndian::putU16(image, offset, static_cast<std::uint16_t>(clock.*field));
        offset += 2;
    }
    return image;
}
