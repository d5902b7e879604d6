// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/TcpFrame.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <span>

// Collects the bytes of Modbus TCP replies as they come off the socket, over
// as many segments as it takes, and judges the reply awaited now.
//
// The socket is one stream of frames, and no frame is ever made of the bytes
// of two: every request of the connection that got no accepted reply stays
// outstanding, and a frame with its identifier is a late reply, dropped once
// all of it is in (the bytes behind it wait meanwhile). Where the stream
// leaves doubt about where the next frame starts (a frame refused before all
// of it came, bytes no header can explain), the assembler says it is out of
// step and the connection must be opened anew; it never skips bytes on the
// word of a length field alone. Pure: no socket, so every path can be tested
// and fuzzed.
class TcpReplyAssembler {
public:
    static constexpr std::size_t kCapacity = kTcpFrameBufferSize;

    // Hears every frame taken off the stream other than the reply accepted: a
    // late one, or one refused (the bytes of it that came so far).
    void setSetAsideWatcher(std::function<void(std::span<const std::uint8_t>)> watcher)
    {
        setAside_ = std::move(watcher);
    }

    // A new connection: nothing earlier can answer, no byte is owed.
    void reset();
    // A request with `transactionId` went out to `unitId`; its reply's PDU must fit `replyCapacity`.
    TcpReplyStatus begin(std::uint16_t transactionId, std::uint8_t unitId, std::size_t replyCapacity);

    // Where the next bytes go; then commit how many were put there.
    std::span<std::uint8_t> freeSpace();
    TcpReplyStatus commit(std::size_t count);
    // Takes bytes from elsewhere (tests, fuzzing): freeSpace + copy + commit, bounded.
    TcpReplyStatus take(std::span<const std::uint8_t> bytes);

    TcpReplyStatus status() const { return status_; }
    // Bytes held that may be the awaited reply (late frames not counted).
    std::size_t received() const;
    // Bytes held of frames not judged yet, late ones included.
    std::size_t held() const { return size_ - judged_; }
    // Where the next frame starts is no longer known: only a new connection
    // puts the stream in step again (reset()).
    bool outOfStep() const { return outOfStep_; }
    std::size_t lateFramesDropped() const { return lateDropped_; }
    bool outstanding(std::uint16_t transactionId) const { return outstanding_.test(transactionId); }
    // The bytes of the judged frame (the reply frame once Ok), or those held so far.
    std::span<const std::uint8_t> frame() const;
    // The reply PDU, once the status is Ok.
    std::span<const std::uint8_t> pdu() const;

private:
    TcpReplyStatus judge();
    void dropHead(std::size_t count);
    void dropAll();

    std::array<std::uint8_t, kCapacity> buffer_ {};
    std::size_t size_ = 0;
    std::size_t judged_ = 0; // bytes at the head that belong to the frame judged last
    bool outOfStep_ = false;
    std::uint16_t transactionId_ = 0;
    std::uint8_t unitId_ = kDirectTcpUnitId;
    std::size_t replyCapacity_ = 0;
    TcpReplyStatus status_ = TcpReplyStatus::Incomplete;
    bool awaiting_ = false;
    std::size_t lateDropped_ = 0;
    std::bitset<65536> outstanding_;
    std::function<void(std::span<const std::uint8_t>)> setAside_;
};
