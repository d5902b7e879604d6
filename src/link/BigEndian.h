// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

// Register words travel high byte first; 32- and 64-bit values and IEEE 754
// singles as consecutive registers, most significant byte first. Every read
// takes the offset into a span and yields 0 when the bytes are not all there,
// so a short reply never reads past its buffer.
namespace BigEndian {

inline bool fits(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t size)
{
    return offset <= bytes.size() && size <= bytes.size() - offset;
}

inline std::uint8_t u8(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return offset < bytes.size() ? bytes[offset] : 0;
}

inline std::uint16_t u16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    if (!fits(bytes, offset, 2)) return 0;
    return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

// A register holding a signed value, two's complement.
inline std::int16_t i16(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return static_cast<std::int16_t>(u16(bytes, offset));
}

inline std::uint32_t u32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    if (!fits(bytes, offset, 4)) return 0;
    return std::uint32_t { u16(bytes, offset) } << 16 | u16(bytes, offset + 2);
}

inline std::uint64_t u64(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    if (!fits(bytes, offset, 8)) return 0;
    return std::uint64_t { u32(bytes, offset) } << 32 | u32(bytes, offset + 4);
}

inline float f32(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    const std::uint32_t raw = u32(bytes, offset);
    float value;
    std::memcpy(&value, &raw, sizeof value);
    return value;
}

inline void putU16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value)
{
    if (!fits(bytes, offset, 2)) return;
    bytes[offset] = static_cast<std::uint8_t>(value >> 8);
    bytes[offset + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

inline void putU32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value)
{
    putU16(bytes, offset, static_cast<std::uint16_t>(value >> 16));
    putU16(bytes, offset + 2, static_cast<std::uint16_t>(value & 0xFFFF));
}

inline void putF32(std::span<std::uint8_t> bytes, std::size_t offset, float value)
{
    std::uint32_t raw;
    std::memcpy(&raw, &value, sizeof raw);
    putU32(bytes, offset, raw);
}

} // namespace BigEndian
