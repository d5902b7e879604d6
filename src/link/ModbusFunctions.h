// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// The function codes the instrument answers: the standard register functions
// and its own three archive-record functions.
namespace Modbus {
inline constexpr std::uint8_t ReadHoldingRegisters = 3;
inline constexpr std::uint8_t ReadInputRegisters = 4;
inline constexpr std::uint8_t WriteMultipleRegisters = 16;
inline constexpr std::uint8_t ReadHourlyRecord = 70;
inline constexpr std::uint8_t ReadDailyRecord = 71;
inline constexpr std::uint8_t ReadMonthlyRecord = 72;
inline constexpr std::uint8_t ExceptionFlag = 0x80;
} // namespace Modbus
