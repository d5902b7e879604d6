#pragma once

#include "link/Transaction.h"

#include <QTcpSocket>

#include <array>
#include <cstdint>
#include <span>

inline constexpr int kTcpFrameBufferSize = 1600;
inline constexpr std::uint8_t kTcpUnitId = 255;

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

// One exchange over the connected socket: the identifier goes up by one, stale
// bytes are dropped, the request goes out, and the reply is collected (over as
// many segments as it takes) until its header's length is complete or the
// time-out passes. Returns 0 and the reply PDU in `reply` / `replyLength`, or -1.
class TcpTransactionRunner {
public:
    TcpTransactionRunner(QTcpSocket& socket, std::uint16_t& transactionId, bool& replyReady, const int& timeoutMs,
        ProgressText progress);

    int run(std::span<const std::uint8_t> pdu, std::span<std::uint8_t> reply, std::int32_t& replyLength);
    bool interrupted() const { return interrupted_; }

private:
    bool waitForMore(int remainingMs);

    QTcpSocket& socket_;
    std::uint16_t& transactionId_;
    bool& replyReady_;
    const int& timeoutMs_;
    ProgressText progress_;
    bool interrupted_ = false;
    std::array<std::uint8_t, kTcpFrameBufferSize> txFrame_ {};
    std::array<std::uint8_t, kTcpFrameBufferSize> rxFrame_ {};
};

// The TCP side of Transaction: the PDU from TxFrame[1] in, the reply PDU at RxFrame[0] out.
class TcpExchange : public Transaction {
public:
    TcpExchange(TcpTransactionRunner& runner, FrameBuffers buffers);
    ExchangeResult exchange(int pduLength, int expectedReplyFrameLength) override;

private:
    TcpTransactionRunner& runner_;
    FrameBuffers buffers_;
};
