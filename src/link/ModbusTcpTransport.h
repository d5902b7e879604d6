// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/DeadlineTimer.h"
#include "link/FrameObserver.h"
#include "link/LinkEvents.h"
#include "link/TcpChannel.h"
#include "link/TcpReplyAssembler.h"
#include "link/Transport.h"
#include "link/Waiter.h"

#include <QObject>

#include <array>
#include <functional>

// Modbus TCP: the header in front of each request PDU, a transaction
// identifier per request, and the reply collected off the socket's stream of
// frames until it is whole, refused or overdue.
//
// When an exchange leaves the stream out of step (a reply cut by its time-out
// with part of it received, a frame refused before all of it came), the
// connection is opened anew before the next request: a server may still send
// the rest of that frame, even after the reply to the next request, and no
// reply may ever be made of the bytes of two. A time-out with nothing received
// keeps the connection.
class ModbusTcpTransport : public QObject, public Transport {
    Q_OBJECT

public:
    using ProgressSink = std::function<void(const LinkProgress&)>;

    ModbusTcpTransport(TcpChannel& channel, FrameObservers& observers, ProgressSink progress);
    ~ModbusTcpTransport() override;

    void setReplyTimeout(int ms) { replyTimeoutMs_ = ms; }
    void setConnectTimeout(int ms) { connectTimeoutMs_ = ms; }
    // Connections opened anew to put the stream back in step, since the start.
    int reconnections() const { return reconnections_; }
    // The unit the requests are addressed to: 255 for the instrument itself, its bus address behind a gateway.
    void setUnitId(std::uint8_t unitId) { unitId_ = unitId; }
    std::uint16_t lastTransactionId() const { return transactionId_; }
    bool awaitingReply() const { return awaitingReply_; }
    std::size_t lateFramesDropped() const { return assembler_.lateFramesDropped(); }

    LinkKind kind() const override { return LinkKind::Tcp; }
    Task<ExchangeResult> exchange(std::span<const std::uint8_t> requestPdu, int expectedReplyPduLength) override;
    bool pacesArchiveRequests() const override { return false; }
    void abort() override
    {
        interrupt();
        finish(ExchangeError::Interrupted);
        channel_.stopAwaitingReopen();
    }
    void settleNow() override
    {
        reply_.settleNow();
        channel_.settleNow();
    }
    void interrupt() override { ++interruptions_; }
    void restart() override;

private:
    void onReadyRead();
    void onReplyOverdue();
    void finish(ExchangeError error);
    ExchangeError judged(TcpReplyStatus status) const;

    TcpChannel& channel_;
    FrameObservers& observers_;
    ProgressSink progress_;
    DeadlineTimer replyTimer_ { [this] { onReplyOverdue(); } };
    int replyTimeoutMs_ = 3000;
    int connectTimeoutMs_ = 10000;
    int reconnections_ = 0;
    bool resyncNeeded_ = false;
    bool reopening_ = false;
    std::uint8_t unitId_ = kDirectTcpUnitId;
    std::uint16_t transactionId_ = 0;
    bool awaitingReply_ = false;
    std::uint64_t interruptions_ = 0;
    Waiter<ExchangeError> reply_ { ExchangeError::Interrupted };
    TcpReplyAssembler assembler_;
    std::array<std::uint8_t, kTcpFrameBufferSize> request_ {};
    std::array<std::uint8_t, 256> replyPdu_ {};
};
