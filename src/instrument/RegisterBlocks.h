// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Where each block lives in the instrument's register map and how big it is.
namespace RegisterBlocks {

// Current data: input registers 0x1000-0x102C.
inline constexpr std::uint16_t CurrentDataFirst = 0x1000;
inline constexpr std::uint16_t CurrentDataCount = 45;
inline constexpr std::size_t CurrentDataBytes = 2 * CurrentDataCount;

// Clock: holding registers 0x0008-0x000E.
inline constexpr std::uint16_t ClockFirst = 0x0008;
inline constexpr std::uint16_t ClockCount = 7;
inline constexpr std::size_t ClockBytes = 2 * ClockCount;

// Communication parameters: holding registers 0x0000-0x0007.
inline constexpr std::uint16_t CommParamsFirst = 0x0000;
inline constexpr std::uint16_t CommParamsCount = 8;
inline constexpr std::size_t CommParamsBytes = 2 * CommParamsCount;

// Configuration: read together with the clock in front of it (0x0008-0x0025),
// written without the clock (0x000F-0x0025).
inline constexpr std::uint16_t ConfigReadFirst = ClockFirst;
inline constexpr std::uint16_t ConfigReadCount = 30;
inline constexpr std::size_t ConfigReadBytes = 2 * ConfigReadCount;
inline constexpr std::uint16_t ConfigWriteFirst = 0x000F;
inline constexpr std::uint16_t ConfigWriteCount = 23;
inline constexpr std::size_t ConfigWriteBytes = 2 * ConfigWriteCount;

} // namespace RegisterBlocks
