// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/RtuFrame.h"

#include "link/Crc16.h"

#include <algorithm>

namespace {

// Stores the word high byte first, the Modbus byte order: 0x1234 becomes 12 34.
void putWord(std::uint8_t* at, std::uint16_t value)
{
    at[0] = static_cast<std::uint8_t>(value >> 8);
    at[1] = static_cast<std::uint8_t>(value & 0xFF);
}

} // namespace

int BuildReadRegisters(std::span<std::uint8_t> pdu, std::uint8_t function, std::uint16_t address, std::uint16_t count)
{
    // Function code, address and count take 1 + 2 + 2 = 5 bytes.
    if (pdu.size() < 5) return 0;
    pdu[0] = function;
    putWord(&pdu[1], address);
    putWord(&pdu[3], count);
    return 5;
}

int BuildWriteRegisters(std::span<std::uint8_t> pdu, std::uint16_t address, std::span<const std::uint8_t> values)
{
    // The header before the values is function, address, register count and byte count: 1 + 2 + 2
    // + 1 = 6 bytes.
    const std::size_t length = 6 + values.size();
    // An odd byte count cannot split into registers; 246 bytes (123 registers) gives a 252-byte
    // PDU, which with address and CRC makes a 255-byte frame.
    if (values.size() % 2 != 0 || values.size() > 246 || pdu.size() < length) return 0;
    pdu[0] = Modbus::WriteMultipleRegisters;
    putWord(&pdu[1], address);
    putWord(&pdu[3], static_cast<std::uint16_t>(values.size() / 2));
    pdu[5] = static_cast<std::uint8_t>(values.size());
    std::copy(values.begin(), values.end(), pdu.begin() + 6);
    return static_cast<int>(length);
}

int BuildReadArchiveRecord(std::span<std::uint8_t> pdu, std::uint8_t function, std::uint16_t recordIndex)
{
    if (pdu.size() < 3) return 0;
    pdu[0] = function;
    putWord(&pdu[1], recordIndex);
    return 3;
}

int FrameRtuRequest(std::span<std::uint8_t> frame, std::uint8_t address, int pduLength)
{
    // The CRC covers the address plus the PDU: a 5-byte read PDU gives dataLength 6 and an 8-byte
    // frame.
    const int dataLength = 1 + pduLength;
    if (pduLength <= 0 || dataLength > 255 || static_cast<std::size_t>(dataLength + 2) > frame.size()) return 0;
    frame[0] = address;
    if (!AppendCrc16(frame, static_cast<std::size_t>(dataLength))) return 0;
    return dataLength + 2;
}

RtuReplyStatus CheckRtuReply(std::span<const std::uint8_t> frame)
{
    if (frame.empty()) return RtuReplyStatus::NoAnswer;
    // Running the CRC over a frame including its own CRC bytes gives 0 when the frame is intact,
    // so any other value means corruption.
    if (frame.size() > 256 || Crc16(frame) != 0) return RtuReplyStatus::CrcError;
    // Only FF FF passes the CRC with fewer than 3 bytes, and it carries no PDU.
    if (frame.size() < 3) return RtuReplyStatus::CrcError;
    return RtuReplyStatus::Ok;
}
