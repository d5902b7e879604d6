// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/DeviceTime.h"
#include "instrument/RegisterBlocks.h"

#include <array>
#include <cstdint>
#include <span>

// The measuring configuration (holding registers 0x000F-0x0025).
struct ConfigData {
    float ConversionCoefficient = 0;
    float MaxFlow = 0; // m3/h
    float FrequencyCorrection = 0; // Hz
    float TransitionFrequency = 0; // Hz
    float MinFrequency = 0; // Hz
    float ZeroOffsetVoltage = 0; // V
    std::uint16_t CaptureCycles = 0;
    std::uint16_t DivisionCoefficient = 0;
    std::uint16_t DigitCount = 0;
    std::uint16_t ChannelCount = 0;
    std::uint16_t DisplayOffIndex = 0;
    std::uint16_t DiameterIndex = 0;
    std::uint16_t SerialNumber = 0;
    std::uint16_t ProbePulseIndex = 0;
    std::uint16_t SensitivityIndex = 0;
    float MaxPressure = 0; // kg/cm2

    bool operator==(const ConfigData&) const = default;
};

// What the operator entered and the entry check accepted: the same fields,
// kept apart from what was last read.
using ConfigWriteData = ConfigData;

// A configuration read: the block starts with the clock registers.
struct ConfigReading {
    DeviceTime clock; // day of the week not taken (left 0)
    ConfigData config;
};

using ConfigWriteImage = std::array<std::uint8_t, RegisterBlocks::ConfigWriteBytes>;

// Decodes the 60 data bytes of registers 0x0008-0x0025; missing bytes give 0.
ConfigReading DecodeConfig(std::span<const std::uint8_t> bytes);
// The 46 bytes of registers 0x000F-0x0025, words and floats high byte first.
ConfigWriteImage EncodeConfig(const ConfigWriteData& config);
