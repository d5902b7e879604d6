// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/FrameObserver.h"
#include "link/LinkEvents.h"
#include "link/SerialTimeouts.h"
#include "link/TimedStream.h"
#include "link/Transport.h"

#include <array>
#include <functional>

// Modbus RTU: the address in front of each request PDU and the CRC behind it,
// over any byte stream (the serial line, or a TCP socket to a converter). A
// reply ends when the bytes its function calls for are in (an exception reply
// is five), when the line falls silent for the interval time-out after a byte,
// or at the total time-out.
//
// A reply carries nothing that ties it to its request, so after an exchange
// that failed the line must fall quiet before the next request goes out: a
// late reply is drained and thrown away, never taken for the next one's.
class RtuTransport : public Transport {
public:
    using ProgressSink = std::function<void(const LinkProgress&)>;
    static constexpr std::size_t kFrameBufferSize = 256;

    RtuTransport(LinkKind kind, ByteChannel& channel, FrameObservers& observers, ProgressSink progress);

    void setAddress(std::uint8_t address) { address_ = address; }
    std::uint8_t address() const { return address_; }
    void setTimeouts(const SerialTimeouts& timeouts) { timeouts_ = timeouts; }
    // Bytes thrown away while waiting for the line to fall quiet, since the start.
    std::size_t bytesDrained() const { return drained_; }

    LinkKind kind() const override { return kind_; }
    Task<ExchangeResult> exchange(std::span<const std::uint8_t> requestPdu, int expectedReplyPduLength) override;
    bool pacesArchiveRequests() const override { return true; }
    void abort() override
    {
        interrupt();
        channel_.stream().abort();
    }
    void interrupt() override { ++interruptions_; }
    void restart() override { lineQuietNeeded_ = false; }
    void settleNow() override { channel_.stream().settleNow(); }

private:
    ExchangeError closedError() const { return channel_.lost() ? ExchangeError::LineLost : ExchangeError::Interrupted; }

    LinkKind kind_;
    ByteChannel& channel_;
    FrameObservers& observers_;
    ProgressSink progress_;
    SerialTimeouts timeouts_ = kStandardSerialTimeouts;
    std::uint8_t address_ = 1;
    bool lineQuietNeeded_ = false;
    std::uint64_t interruptions_ = 0;
    std::size_t drained_ = 0;
    std::array<std::uint8_t, kFrameBufferSize> request_ {};
    std::array<std::uint8_t, kFrameBufferSize> reply_ {};
};
