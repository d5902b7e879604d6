// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/RegisterBlocks.h"

#include <array>
#include <cstdint>
#include <span>

// The instrument's own communication settings (holding registers 0x0000-0x0007).
struct CommParams {
    std::uint16_t NetworkNumber = 0;
    std::uint8_t TimeoutIndex = 0; // high byte of register 0x0001
    std::uint8_t SpeedIndex = 0; // low byte of register 0x0001
    std::uint16_t ParityIndex = 0;
    std::uint16_t DataBitsIndex = 0;
    std::uint16_t StopBitsIndex = 0;
    std::uint16_t TcpPort = 0;
    std::array<std::uint8_t, 4> IpAddress {}; // in text order a.b.c.d

    bool operator==(const CommParams&) const = default;
};

using CommParamsImage = std::array<std::uint8_t, RegisterBlocks::CommParamsBytes>;

// The two IP registers carry the earlier octet in their low byte:
// 192.168.0.10 travels as A8 C0 0A 00. Missing bytes decode as 0.
CommParams DecodeCommParams(std::span<const std::uint8_t> bytes);
CommParamsImage EncodeCommParams(const CommParams& params);
