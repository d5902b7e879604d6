// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/DeviceTime.h"
#include "instrument/RegisterBlocks.h"

#include <array>
#include <cstdint>
#include <span>

// The clock as read from and written to registers 0x0008-0x000E.
using ClockData = DeviceTime;
using ClockImage = std::array<std::uint8_t, RegisterBlocks::ClockBytes>;

// Each word big-endian into the field of its register; missing bytes give 0.
ClockData DecodeClock(std::span<const std::uint8_t> bytes);
// Each field as its 16-bit two's-complement value, high byte first.
ClockImage EncodeClock(const ClockData& clock);
