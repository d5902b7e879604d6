// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

inline constexpr int kTcpFrameBufferSize = 1600;
inline constexpr std::size_t kTcpHeaderSize = 7;
// Where the header's length field ends: the field counts the bytes behind it.
inline constexpr std::size_t kTcpLengthFieldEnd = 6;
// The unit identifier the instrument answers when reached directly; a gateway
// routes by it to the slave address behind it.
inline constexpr std::uint8_t kDirectTcpUnitId = 255;
// The length field counts the unit identifier and the PDU; a Modbus PDU holds at most 253 bytes.
inline constexpr std::size_t kMaxTcpLengthField = 254;

// Builds the Modbus TCP request (header + PDU) into `frame`; returns its length or 0 when it does not fit.
int BuildTcpRequest(
    std::span<std::uint8_t> frame, std::uint16_t transactionId, std::uint8_t unitId, std::span<const std::uint8_t> pdu);

// The transaction identifier of a frame's header (this instrument sends it low byte first).
std::uint16_t TcpTransactionId(std::span<const std::uint8_t> header);
// The header's length field (unit identifier and PDU), 0 for fewer than 6 bytes.
std::size_t TcpLengthField(std::span<const std::uint8_t> header);

enum class TcpReplyStatus { Ok, Incomplete, WrongId, WrongProtocol, WrongUnit, WrongLength };

// Checks a received Modbus TCP reply against the identifier and unit sent, in
// the header's order. While the header is sound but bytes are still owed, the
// verdict is Incomplete. `replyCapacity` bounds the PDU the caller can take.
TcpReplyStatus CheckTcpReply(std::span<const std::uint8_t> received, std::uint16_t transactionId, std::uint8_t unitId,
    std::size_t replyCapacity);
