// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Modbus RTU CRC-16 (reflected polynomial 0xA001, start 0xFFFF), table driven.
//
// Crc16 returns the byte that goes first on the wire in its high half, so a
// frame that ends with its own correct CRC gives 0. Any run length is taken
// whole; none is cut to 8 bits.
std::uint16_t Crc16(std::span<const std::uint8_t> data);

// Stores the CRC of the first `dataLength` bytes of `frame` right behind them,
// low byte first. False, and `frame` untouched, when it has no room for the
// two CRC bytes.
[[nodiscard]] bool AppendCrc16(std::span<std::uint8_t> frame, std::size_t dataLength);
