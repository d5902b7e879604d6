// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/DeviceTime.h"

#include <array>
#include <cstdint>
#include <span>

// The block of current values (input registers 0x1000-0x102C).
struct CurrentData {
    std::array<std::uint8_t, 4> StatusFlags {}; // as received; only byte 0 means anything
    float FlowRate = 0; // m3/h
    std::uint16_t ForwardDecimals = 0; // 0, 1, anything else means 2
    std::uint16_t ReverseDecimals = 0;
    std::uint64_t ForwardTotal = 0; // in units of 10^-ForwardDecimals m3
    std::uint64_t ReverseTotal = 0;
    std::uint32_t WorkTime = 0; // seconds
    std::uint32_t RunTime = 0; // seconds
    std::uint16_t SerialNumber = 0;
    // The count registers as sent; the number of records is one less.
    std::int32_t HourRecordCount = 0;
    std::int32_t DayRecordCount = 0;
    std::int32_t MonthRecordCount = 0;
    DeviceTime CurTime; // the block carries no day of the week
    float Pressure = 0; // kg/cm2
};

// Decodes the 90 data bytes of a current-data reply. Bytes missing from a
// shorter span decode as zero; nothing is read past the span.
CurrentData DecodeCurrentData(std::span<const std::uint8_t> bytes);
