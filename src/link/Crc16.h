#pragma once

#include <cstdint>

// Modbus RTU CRC-16 (reflected polynomial 0xA001, start 0xFFFF), table driven.
//
// Crc16 returns the byte that goes first on the wire in its high half, so a
// frame that ends with its own correct CRC gives 0.
std::uint16_t Crc16(const std::uint8_t* data, std::uint8_t length);

// Stores the CRC of the first `length` bytes right behind them, low byte first.
// The buffer must have room for length + 2 bytes.
void AppendCrc16(std::uint8_t* frame, std::uint8_t length);
