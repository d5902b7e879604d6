// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/TcpFrame.h"

#include <algorithm>

// Example: a 5-byte PDU with transactionId 0x1234 gives 12 bytes: 34 12, 00 00, 00 06, unitId,
// then the PDU. An empty PDU, or a frame longer than `frame`, returns 0 and writes nothing.
int BuildTcpRequest(
    std::span<std::uint8_t> frame, std::uint16_t transactionId, std::uint8_t unitId, std::span<const std::uint8_t> pdu)
{
    const std::size_t length = kTcpHeaderSize + pdu.size();
    if (pdu.empty() || length > frame.size()) return 0;
    // The unit byte counts too, so the 5-byte PDU above gives a length field of 6.
    const std::size_t lengthField = pdu.size() + 1;
    frame[0] = static_cast<std::uint8_t>(transactionId & 0xFF); // low byte first, unlike every other field
    frame[1] = static_cast<std::uint8_t>(transactionId >> 8);
    frame[2] = 0;
    frame[3] = 0;
    frame[4] = static_cast<std::uint8_t>(lengthField >> 8);
    frame[5] = static_cast<std::uint8_t>(lengthField & 0xFF);
    frame[6] = unitId;
    std::copy(pdu.begin(), pdu.end(), frame.begin() + kTcpHeaderSize);
    return static_cast<int>(length);
}

std::uint16_t TcpTransactionId(std::span<const std::uint8_t> header)
{
    if (header.size() < 2) return 0;
    // Byte 1 is promoted to int before the shift, so no bits are lost; 34 12 reads as 0x1234.
    return static_cast<std::uint16_t>(header[0] | header[1] << 8);
}

std::size_t TcpLengthField(std::span<const std::uint8_t> header)
{
    if (header.size() < kTcpLengthFieldEnd) return 0;
    // High byte first, unlike the identifier; a 6-byte header that reads 00 06 gives 6.
    return static_cast<std::size_t>(header[4] << 8 | header[5]);
}

TcpReplyStatus CheckTcpReply(std::span<const std::uint8_t> received, std::uint16_t transactionId, std::uint8_t unitId,
    std::size_t replyCapacity)
{
    if (received.size() < kTcpHeaderSize) return TcpReplyStatus::Incomplete;
    if (TcpTransactionId(received) != transactionId) return TcpReplyStatus::WrongId;
    if (received[2] != 0 || received[3] != 0) return TcpReplyStatus::WrongProtocol;
    if (received[6] != unitId) return TcpReplyStatus::WrongUnit;
    const std::size_t lengthField = TcpLengthField(received);
    // Zero is refused first, so lengthField - 1, the PDU size, cannot wrap below zero.
    if (lengthField == 0 || lengthField > kMaxTcpLengthField || lengthField - 1 > replyCapacity)
        return TcpReplyStatus::WrongLength;
    // Everything after the length field: unit byte plus PDU. Example: with a length field of 6, 12
    // received bytes carry 6 (Ok), 10 carry 4 (Incomplete), 13 carry 7 (WrongLength).
    const std::size_t carried = received.size() - kTcpLengthFieldEnd;
    if (carried < lengthField) return TcpReplyStatus::Incomplete;
    if (carried > lengthField) return TcpReplyStatus::WrongLength;
    return TcpReplyStatus::Ok;
}
