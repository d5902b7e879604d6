// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/Crc16.h"

#include <array>

namespace {

// The two tables of the serial-line standard, derived from the polynomial at
// compile time instead of being typed in.
struct CrcTables {
    std::array<std::uint8_t, 256> high {};
    std::array<std::uint8_t, 256> low {};
};

// Runs each of the 256 byte values through eight shift steps of the reflected polynomial. The
// 16-bit remainder is split in two: its low byte goes to `high` and its high byte to `low`. For
// index 1 the remainder is 0xC0C1, which gives high[1] = 0xC1 and low[1] = 0xC0.
constexpr CrcTables makeTables()
{
    CrcTables tables;
    for (unsigned index = 0; index < 256; ++index) {
        std::uint16_t crc = static_cast<std::uint16_t>(index);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u) : static_cast<std::uint16_t>(crc >> 1);
        tables.high[index] = static_cast<std::uint8_t>(crc & 0xFF);
        tables.low[index] = static_cast<std::uint8_t>(crc >> 8);
    }
    return tables;
}

constexpr CrcTables kTables = makeTables();

// Pins the first entries of both tables, so any change to the derivation fails to compile.
static_assert(kTables.high[0] == 0x00 && kTables.high[1] == 0xC1 && kTables.high[2] == 0x81 && kTables.high[3] == 0x40);
static_assert(kTables.low[0] == 0x00 && kTables.low[1] == 0xC0 && kTables.low[2] == 0xC1 && kTables.low[3] == 0x01);

// Both bytes start at 0xFF, the start value 0xFFFF. `first` is the byte sent first on the wire.
struct CrcBytes {
    std::uint8_t first = 0xFF;
    std::uint8_t second = 0xFF;
};

CrcBytes compute(std::span<const std::uint8_t> data)
{
    CrcBytes crc;
    for (const std::uint8_t byte : data) {
        // The incoming byte folds into the pending first byte. The second byte then moves up,
        // mixed with the table entry.
        const std::uint8_t index = byte ^ crc.first;
        crc.first = kTables.high[index] ^ crc.second;
        crc.second = kTables.low[index];
    }
    return crc;
}

} // namespace

std::uint16_t Crc16(std::span<const std::uint8_t> data)
{
    const CrcBytes crc = compute(data);
    // With no data the result is 0xFFFF.
    return static_cast<std::uint16_t>(crc.first << 8 | crc.second);
}

bool AppendCrc16(std::span<std::uint8_t> frame, std::size_t dataLength)
{
    // The first test comes before the subtraction, so the subtraction never wraps around.
    if (dataLength > frame.size() || frame.size() - dataLength < 2) return false;
    const CrcBytes crc = compute(frame.first(dataLength));
    frame[dataLength] = crc.first;
    frame[dataLength + 1] = crc.second;
    return true;
}
