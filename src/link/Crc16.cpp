#include "link/Crc16.h"

#include <array>

namespace {

// The two tables of the serial-line standard, derived from the polynomial at
// compile time instead of being typed in.
struct CrcTables {
    std::array<std::uint8_t, 256> high {};
    std::array<std::uint8_t, 256> low {};
};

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

static_assert(kTables.high[0] == 0x00 && kTables.high[1] == 0xC1 && kTables.high[2] == 0x81 && kTables.high[3] == 0x40);
static_assert(kTables.low[0] == 0x00 && kTables.low[1] == 0xC0 && kTables.low[2] == 0xC1 && kTables.low[3] == 0x01);

struct CrcBytes {
    std::uint8_t first = 0xFF;
    std::uint8_t second = 0xFF;
};

CrcBytes compute(const std::uint8_t* data, std::uint8_t length)
{
    CrcBytes crc;
    for (unsigned i = 0; i < length; ++i) {
        const std::uint8_t index = data[i] ^ crc.first;
        crc.first = kTables.high[index] ^ crc.second;
        crc.second = kTables.low[index];
    }
    return crc;
}

} // namespace

std::uint16_t Crc16(const std::uint8_t* data, std::uint8_t length)
{
    const CrcBytes crc = compute(data, length);
    return static_cast<std::uint16_t>(crc.first << 8 | crc.second);
}

void AppendCrc16(std::uint8_t* frame, std::uint8_t length)
{
    const CrcBytes crc = compute(frame, length);
    frame[length] = crc.first;
    frame[length + 1] = crc.second;
}
