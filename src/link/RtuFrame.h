// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/ModbusFunctions.h"

#include <cstdint>
#include <span>

// Request PDUs (function code first) for the three request shapes the
// instrument understands, and the RTU reply lengths they call for.
// Each builder writes into `pdu` and returns the PDU length, or 0 when the
// buffer is too small.

int BuildReadRegisters(std::span<std::uint8_t> pdu, std::uint8_t function, std::uint16_t address, std::uint16_t count);
// `values` are the register bytes as they travel, two per register.
int BuildWriteRegisters(std::span<std::uint8_t> pdu, std::uint16_t address, std::span<const std::uint8_t> values);
int BuildReadArchiveRecord(std::span<std::uint8_t> pdu, std::uint8_t function, std::uint16_t recordIndex);

// Whole RTU reply frames: address, PDU, two CRC bytes.
constexpr int ReadRegistersReplyLength(int registerCount)
{
    return 5 + 2 * registerCount;
}
inline constexpr int WriteRegistersReplyLength = 8;
inline constexpr int ArchiveRecordReplyLength = 46;
inline constexpr int ExceptionReplyLength = 5;

// Completes the RTU frame whose PDU already stands at frame[1]: puts the
// address in front and the CRC behind. Returns the frame length, or 0 when the
// frame would not fit.
int FrameRtuRequest(std::span<std::uint8_t> frame, std::uint8_t address, int pduLength);

enum class RtuReplyStatus { Ok, NoAnswer, CrcError };

// The serial reply checks, in their order: something arrived, the CRC holds,
// and there is a PDU between address and CRC.
RtuReplyStatus CheckRtuReply(std::span<const std::uint8_t> frame);
