#pragma once

#include <QString>

#include <cstdint>
#include <span>

inline constexpr int kTcpFrameBufferSize = 1600;
inline constexpr std::uint8_t kTcpUnitId = 255;
// The length field counts the unit identifier and the PDU; a Modbus PDU holds at most 253 bytes.
inline constexpr std::size_t kMaxTcpLengthField = 254;

// Builds the Modbus TCP request (header + PDU) into `frame`; returns its length or 0 when it does not fit.
int BuildTcpRequest(std::span<std::uint8_t> frame, std::uint16_t transactionId, std::span<const std::uint8_t> pdu);

enum class TcpReplyStatus { Ok, Incomplete, WrongId, WrongProtocol, WrongUnit, WrongLength };

// Checks a received Modbus TCP reply against the identifier sent. While the
// header is sound but bytes are still owed, the verdict is Incomplete.
// `replyCapacity` bounds the PDU the caller can take.
TcpReplyStatus CheckTcpReply(
    std::span<const std::uint8_t> received, std::uint16_t transactionId, std::size_t replyCapacity);

// The operator's text for a refused header (empty for Ok and Incomplete).
QString TcpReplyMessage(TcpReplyStatus status);
