// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/ModbusTcpTransport.h"

#include <algorithm>

ModbusTcpTransport::ModbusTcpTransport(TcpChannel& channel, FrameObservers& observers, ProgressSink progress)
    : channel_(channel)
    , observers_(observers)
    , progress_(std::move(progress))
{
    // Late and refused frames came off the wire too: whoever watches sees them.
    assembler_.setSetAsideWatcher([this](std::span<const std::uint8_t> frame) {
        observers_.tell(FrameDirection::Received, LinkKind::Tcp, FrameFormat::ModbusTcp, frame);
    });
    connect(&channel_.socket(), &QIODevice::readyRead, this, &ModbusTcpTransport::onReadyRead);
    // The wait's coroutine goes on from the event loop, by which time whoever watches the link has heard why.
    connect(&channel_.socket(), &QIODevice::aboutToClose, this,
        [this] { finish(channel_.lost() ? ExchangeError::LineLost : ExchangeError::Interrupted); });
}

ModbusTcpTransport::~ModbusTcpTransport()
{
    finish(ExchangeError::Interrupted);
}

void ModbusTcpTransport::restart()
{
    transactionId_ = 0;
    resyncNeeded_ = false;
    assembler_.reset();
}

Task<ExchangeResult> ModbusTcpTransport::exchange(std::span<const std::uint8_t> requestPdu, int)
{
    if (awaitingReply_ || reopening_) co_return ExchangeResult { ExchangeError::Busy, {} };
    const std::uint64_t interruptionsBefore = interruptions_;
    if (resyncNeeded_ && channel_.connected()) {
        resyncNeeded_ = false;
        reopening_ = true;
        const bool reopened = co_await channel_.reopen(connectTimeoutMs_);
        reopening_ = false;
        if (interruptions_ != interruptionsBefore) co_return ExchangeResult { ExchangeError::Interrupted, {} };
        if (!reopened) co_return ExchangeResult { ExchangeError::LineLost, {} };
        ++reconnections_;
        restart();
    }
    ++transactionId_;
    if (!channel_.connected())
        co_return ExchangeResult { channel_.lost() ? ExchangeError::LineLost : ExchangeError::NotConnected, {} };
    const int length = BuildTcpRequest(request_, transactionId_, unitId_, requestPdu);
    if (length == 0) co_return ExchangeResult { ExchangeError::BadRequest, {} };
    const std::span<const std::uint8_t> request(request_.data(), static_cast<std::size_t>(length));

    awaitingReply_ = true;
    reply_.reset();
    // Frames of earlier requests may still be on their way; the assembler knows them.
    assembler_.begin(transactionId_, unitId_, replyPdu_.size());
    observers_.tell(FrameDirection::Sent, LinkKind::Tcp, FrameFormat::ModbusTcp, request);
    channel_.send(request);
    replyTimer_.start(replyTimeoutMs_);
    onReadyRead(); // bytes already waiting
    ExchangeError error = co_await reply_.wait();
    if (interruptions_ != interruptionsBefore) error = ExchangeError::Interrupted;
    // Part of a frame left on the stream, or bytes no frame explains: where the next frame starts is unknown.
    if ((error == ExchangeError::Timeout && assembler_.held() > 0) || assembler_.outOfStep()) resyncNeeded_ = true;

    // The reply taken, or the part of one that came before the time-out (refused frames were told as they went).
    const bool judged = assembler_.status() == TcpReplyStatus::Ok || assembler_.status() == TcpReplyStatus::Incomplete;
    if (judged && assembler_.received() > 0)
        observers_.tell(FrameDirection::Received, LinkKind::Tcp, FrameFormat::ModbusTcp, assembler_.frame());
    if (error == ExchangeError::Timeout) {
        // Nothing at all within the time-out shows no text; a reply cut short is a bad length.
        if (assembler_.received() == 0) {
            observers_.tell(FrameDirection::Unanswered, LinkKind::Tcp, FrameFormat::ModbusTcp, {});
            co_return ExchangeResult { ExchangeError::Timeout, {} };
        }
        progress_({ LinkProgress::Step::Refused, 0, ExchangeError::WrongLength });
        co_return ExchangeResult { ExchangeError::WrongLength, {} };
    }
    if (error != ExchangeError::None) {
        if (assembler_.status() != TcpReplyStatus::Incomplete) progress_({ LinkProgress::Step::Refused, 0, error });
        co_return ExchangeResult { error, {} };
    }
    const std::span<const std::uint8_t> pdu = assembler_.pdu();
    std::copy(pdu.begin(), pdu.end(), replyPdu_.begin());
    co_return ExchangeResult { ExchangeError::None, std::span<const std::uint8_t>(replyPdu_.data(), pdu.size()) };
}

void ModbusTcpTransport::onReadyRead()
{
    if (!awaitingReply_) return;
    QTcpSocket& socket = channel_.socket();
    if (socket.state() != QAbstractSocket::ConnectedState) return;
    for (;;) {
        const std::span<std::uint8_t> space = assembler_.freeSpace();
        if (space.empty()) break;
        const qint64 got = socket.read(reinterpret_cast<char*>(space.data()), static_cast<qint64>(space.size()));
        if (got <= 0) break;
        const TcpReplyStatus status = assembler_.commit(static_cast<std::size_t>(got));
        if (status != TcpReplyStatus::Incomplete) {
            finish(judged(status));
            return;
        }
    }
}

void ModbusTcpTransport::onReplyOverdue()
{
    // The reply may be in the system already, held back while the loop was busy elsewhere.
    channel_.takeWaitingBytes();
    finish(ExchangeError::Timeout);
}

ExchangeError ModbusTcpTransport::judged(TcpReplyStatus status) const
{
    switch (status) {
    case TcpReplyStatus::Ok:
        return ExchangeError::None;
    case TcpReplyStatus::WrongId:
        return ExchangeError::WrongTransactionId;
    case TcpReplyStatus::WrongProtocol:
        return ExchangeError::WrongProtocolId;
    case TcpReplyStatus::WrongUnit:
        return ExchangeError::WrongUnitId;
    case TcpReplyStatus::WrongLength:
    case TcpReplyStatus::Incomplete:
        break;
    }
    return ExchangeError::WrongLength;
}

void ModbusTcpTransport::finish(ExchangeError error)
{
    if (!awaitingReply_) return;
    awaitingReply_ = false;
    replyTimer_.stop();
    reply_.complete(error);
}
