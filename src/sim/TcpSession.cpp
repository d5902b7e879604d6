#include "sim/TcpSession.h"

#include "sim/FaultPlan.h"
#include "sim/RequestHandler.h"
#include "sim/TcpFraming.h"
#include "sim/TcpServer.h"

#include <QTcpSocket>
#include <QTimer>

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
    const QByteArray request = tcp::RequestPdu(adu);
    const QByteArray reply = faults.withInjectedException(request, HandleRequest(server_.instrument(), request));
    const std::uint64_t ordinal = server_.nextReplyOrdinal();
    ++requestsAnswered_;
    const bool closeAfter = faults.closeAfterRequests > 0 && requestsAnswered_ >= faults.closeAfterRequests;
    if (FaultPlan::hits(faults.dropEvery, ordinal)) {
        if (closeAfter) finish(true);
        return;
    }

    const int extraLength = FaultPlan::hits(faults.wrongLengthEvery, ordinal) ? 1 : 0;
    QByteArray frame = tcp::ReplyFrame(adu, reply, extraLength);
    if (FaultPlan::hits(faults.wrongTransactionIdEvery, ordinal)) {
        // The identifier travels low byte first; add one to it as a number.
        const quint16 identifier = static_cast<quint16>(
            (static_cast<std::uint8_t>(frame[0]) | static_cast<std::uint8_t>(frame[1]) << 8) + 1);
        frame[0] = static_cast<char>(identifier & 0xFF);
        frame[1] = static_cast<char>(identifier >> 8);
    }
    if (FaultPlan::hits(faults.wrongUnitIdEvery, ordinal))
        frame[6] = static_cast<char>(static_cast<std::uint8_t>(frame[6]) == 1 ? 2 : 1);

    busy_ = true;
    if (faults.replyDelayMs > 0)
        QTimer::singleShot(faults.replyDelayMs, this, [this, frame, closeAfter] { send(frame, closeAfter); });
    else
        send(frame, closeAfter);
}

void TcpSession::send(const QByteArray& frame, bool closeAfter)
{
    const int pause = server_.faults().tcpSplitPauseMs;
    if (pause <= 0) {
        socket_->write(frame);
        finish(closeAfter);
        return;
    }
    const qsizetype half = frame.size() / 2;
    socket_->write(frame.left(half));
    socket_->flush();
    QTimer::singleShot(pause, this, [this, rest = frame.mid(half), closeAfter] {
        socket_->write(rest);
        finish(closeAfter);
    });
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
