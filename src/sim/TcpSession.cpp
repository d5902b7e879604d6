// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/TcpSession.h"

#include "sim/FaultPlan.h"
#include "sim/Meter.h"
#include "sim/ReplyDelivery.h"
#include "sim/RequestHandler.h"
#include "sim/TcpFraming.h"
#include "sim/TcpServer.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace sim {

TcpSession::TcpSession(TcpServer& server, QTcpSocket* socket)
    : QObject(&server)
    , server_(server)
    , socket_(socket)
{
    socket_->setParent(this);
    // Without it the two parts of a split reply could leave in one segment.
    socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(socket_, &QTcpSocket::readyRead, this, &TcpSession::readRequests);
    connect(socket_, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    readRequests();
}

void TcpSession::readRequests()
{
    buffer_.append(socket_->readAll());
    while (!busy_ && !closing_) {
        const tcp::Cut cut = tcp::CutRequest(buffer_);
        if (cut.kind == tcp::CutKind::NeedMore) return;
        if (cut.kind == tcp::CutKind::LostFraming) {
            // There is no way to find the next request in this stream.
            closing_ = true;
            socket_->abort();
            return;
        }
        const QByteArray adu = buffer_.left(cut.size);
        buffer_.remove(0, cut.size);
        if (cut.modbusProtocol) answer(adu);
    }
}

void TcpSession::answer(const QByteArray& adu)
{
    const FaultPlan& faults = server_.faults();
    MeterGroup& meters = server_.meters();
    const QByteArray request = tcp::RequestPdu(adu);
    const auto function = static_cast<std::uint8_t>(request[0]);
    const auto unit = static_cast<std::uint8_t>(adu[tcp::kHeaderSize - 1]);
    // A cut line: the request is read and goes nowhere, and the connection stays as it was.
    if (Meter* silent = meters.forUnit(unit); silent && silent->isSilent(faults)) {
        ++silent->stats.silenced;
        return;
    }
    ++requestsAnswered_;
    const bool closeAfter = faults.closeAfterRequests > 0 && requestsAnswered_ >= faults.closeAfterRequests;

    // A gateway answers for units it cannot reach itself, without the instruments' faults.
    Meter* meter = faults.unavailableUnits.test(unit) ? nullptr : meters.forUnit(unit);
    MeterStats& stats = meter ? meter->stats : meters.stats();
    ++stats.requests;
    QByteArray reply;
    FaultChoice choice;
    if (meter) {
        reply = HandleRequest(meter->instrument, request);
        if (faults.injectsException(request)) {
            reply = ExceptionReply(function, static_cast<ExceptionCode>(faults.exceptionCode));
            ++stats.exceptions;
        }
        choice = meter->nextFaults(faults, Transport::ModbusTcp);
    } else {
        reply = ExceptionReply(function,
            faults.unavailableUnits.test(unit) ? ExceptionCode::GatewayPathUnavailable
                                               : ExceptionCode::GatewayTargetFailedToRespond);
        ++stats.exceptions;
        choice.delayMs = faults.replyDelayMs;
    }
    if (choice.drop) {
        ++stats.drops;
        if (closeAfter) finish(true);
        return;
    }

    QByteArray frame = tcp::ReplyFrame(adu, reply, choice.wrongLength ? 1 : 0);
    if (choice.wrongTransactionId) {
        // The identifier travels low byte first; add one to it as a number.
        const quint16 identifier = static_cast<quint16>(
            (static_cast<std::uint8_t>(frame[0]) | static_cast<std::uint8_t>(frame[1]) << 8) + 1);
        frame[0] = static_cast<char>(identifier & 0xFF);
        frame[1] = static_cast<char>(identifier >> 8);
    }
    if (choice.wrongUnitId) frame[6] = static_cast<char>(static_cast<std::uint8_t>(frame[6]) == 1 ? 2 : 1);
    stats.wrongTransactionIds += choice.wrongTransactionId;
    stats.wrongUnitIds += choice.wrongUnitId;
    stats.wrongLengths += choice.wrongLength;
    stats.late += choice.late;
    stats.splits += choice.split;

    busy_ = true;
    if (choice.split && faults.interleaveSplits != 0 && frame.size() >= 2) {
        // The head goes now; the tail waits for the next reply, and the next request is taken at once.
        const qsizetype point = SplitPoint(frame.size(), faults.splitAt);
        const int pause = std::max(choice.splitPauseMs, 1);
        QTimer::singleShot(choice.delayMs, Qt::PreciseTimer, this,
            [this, head = frame.left(point), tail = frame.mid(point), &stats, closeAfter, pause] {
                sendHeldTail(); // an earlier one still held goes first: tails never pass each other
                write(head);
                heldTail_ = tail;
                QTimer::singleShot(4 * pause, Qt::PreciseTimer, this, [this] { sendHeldTail(); });
                ++stats.replies;
                finish(closeAfter);
            });
        return;
    }
    DeliverReply(
        this, frame, choice, faults.splitAt, [this](const QByteArray& part) { write(part); },
        [this, &stats, closeAfter] {
            sendHeldTail();
            ++stats.replies;
            finish(closeAfter);
        });
}

void TcpSession::write(const QByteArray& bytes)
{
    socket_->write(bytes);
    socket_->flush();
}

void TcpSession::sendHeldTail()
{
    if (heldTail_.isEmpty()) return;
    write(std::exchange(heldTail_, QByteArray()));
}

void TcpSession::finish(bool closeAfter)
{
    busy_ = false;
    if (closeAfter) {
        closing_ = true;
        socket_->disconnectFromHost(); // sends what is queued first
        return;
    }
    readRequests();
}

} // namespace sim
