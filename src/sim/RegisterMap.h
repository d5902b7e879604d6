// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>

// Addresses of the instrument's registers: holding 0x0000-0x0025, input 0x1000-0x102C.
//
// The simulator keeps its own register map and record layout on purpose, written
// apart from the program's decoders (src/instrument, src/archive): the end-to-end
// tests then compare two independent readings of the instrument, and a mistake
// made once cannot pass unseen in both.
namespace sim::reg {

inline constexpr std::uint16_t kHoldingFirst = 0x0000;
inline constexpr int kHoldingCount = 0x26;
inline constexpr std::uint16_t kInputFirst = 0x1000;
inline constexpr int kInputCount = 0x2D;

// Holding registers.
inline constexpr std::uint16_t kNetworkNumber = 0x0000;
inline constexpr std::uint16_t kTimeoutAndSpeed = 0x0001;
inline constexpr std::uint16_t kParity = 0x0002;
inline constexpr std::uint16_t kDataBits = 0x0003;
inline constexpr std::uint16_t kStopBits = 0x0004;
inline constexpr std::uint16_t kTcpPort = 0x0005;
inline constexpr std::uint16_t kIpLow = 0x0006;
inline constexpr std::uint16_t kIpHigh = 0x0007;
inline constexpr std::uint16_t kClockSecond = 0x0008; // then minute, hour, day, day of week, month, year
inline constexpr int kClockCount = 7;
inline constexpr std::uint16_t kConversionCoefficient = 0x000F;
inline constexpr std::uint16_t kMaxFlow = 0x0011;
inline constexpr std::uint16_t kFrequencyCorrection = 0x0013;
inline constexpr std::uint16_t kTransitionFrequency = 0x0015;
inline constexpr std::uint16_t kMinFrequency = 0x0017;
inline constexpr std::uint16_t kZeroOffsetVoltage = 0x0019;
inline constexpr std::uint16_t kCaptureCycles = 0x001B;
inline constexpr std::uint16_t kDivisionCoefficient = 0x001C;
inline constexpr std::uint16_t kDigitCount = 0x001D;
inline constexpr std::uint16_t kChannelCount = 0x001E;
inline constexpr std::uint16_t kDisplayOff = 0x001F;
inline constexpr std::uint16_t kDiameterIndex = 0x0020;
inline constexpr std::uint16_t kConfigSerialNumber = 0x0021;
inline constexpr std::uint16_t kProbePulse = 0x0022;
inline constexpr std::uint16_t kSensitivity = 0x0023;
inline constexpr std::uint16_t kMaxPressure = 0x0024;

// Input registers (current data).
inline constexpr std::uint16_t kStatus = 0x1000;
inline constexpr std::uint16_t kFlowRate = 0x1002;
inline constexpr std::uint16_t kForwardDecimals = 0x1006;
inline constexpr std::uint16_t kReverseDecimals = 0x1009;
inline constexpr std::uint16_t kForwardTotal = 0x1011;
inline constexpr std::uint16_t kReverseTotal = 0x1015;
inline constexpr std::uint16_t kWorkTime = 0x1019;
inline constexpr std::uint16_t kRunTime = 0x101B;
inline constexpr std::uint16_t kSerialNumber = 0x101D;
inline constexpr std::uint16_t kHourRecordCount = 0x101E;
inline constexpr std::uint16_t kDayRecordCount = 0x101F;
inline constexpr std::uint16_t kMonthRecordCount = 0x1020;
inline constexpr std::uint16_t kTimeSecond = 0x1025; // then minute, hour, day, month, year
inline constexpr std::uint16_t kPressure = 0x102B;

} // namespace sim::reg
