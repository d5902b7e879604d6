#pragma once

#include "link/TcpTransaction.h"

#include <array>
#include <cstdint>
#include <span>

// Collects the bytes of one Modbus TCP reply as they come off the socket, over
// as many segments as it takes, and judges them. A whole frame that carries
// the identifier of an earlier request of this connection that went
// unanswered is a late reply to that request: it is dropped and the
// collecting goes on. Pure: no socket, so every path can be tested and fuzzed.
class TcpReplyAssembler {
public:
    static constexpr std::size_t kCapacity = kTcpFrameBufferSize;
    static constexpr std::size_t kRememberedUnanswered = 16;

    // A new connection: no earlier request can answer late.
    void forgetUnanswered();
    // The request `transactionId` got no reply in time; its reply may still come.
    void markUnanswered(std::uint16_t transactionId);
    // Starts collecting the reply to `transactionId`, whose PDU must fit `replyCapacity`.
    void begin(std::uint16_t transactionId, std::size_t replyCapacity);

    // Where the next bytes go; then commit how many were put there.
    std::span<std::uint8_t> freeSpace();
    TcpReplyStatus commit(std::size_t count);
    // Takes bytes from elsewhere (tests, fuzzing): freeSpace + copy + commit, bounded.
    TcpReplyStatus take(std::span<const std::uint8_t> bytes);

    TcpReplyStatus status() const { return status_; }
    std::size_t received() const { return size_; }
    std::size_t lateFramesDropped() const { return lateDropped_; }
    // The bytes held now (the reply frame once Ok).
    std::span<const std::uint8_t> frame() const { return { buffer_.data(), size_ }; }
    // The reply PDU, once the status is Ok.
    std::span<const std::uint8_t> pdu() const;

private:
    TcpReplyStatus judge();
    bool wasUnanswered(std::uint16_t transactionId) const;

    std::array<std::uint8_t, kCapacity> buffer_ {};
    std::size_t size_ = 0;
    std::uint16_t transactionId_ = 0;
    std::size_t replyCapacity_ = 0;
    TcpReplyStatus status_ = TcpReplyStatus::Incomplete;
    std::size_t lateDropped_ = 0;
    std::array<std::uint16_t, kRememberedUnanswered> unanswered_ {};
    std::size_t unansweredCount_ = 0;
    std::size_t unansweredNext_ = 0;
};
