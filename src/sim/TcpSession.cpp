#include "sim/TcpSession.h"

#include "sim/FaultPlan.h"
#include "sim/RequestHandler.h"
#include "sim/TcpServer.h"

#include <QTcpSocket>
#include <QTimer>

namespace sim {

namespace {
constexpr int kHeaderSize = 7; // transaction (2), protocol (2), length (2), unit (1)
constexpr int kMaxLengthField = 254; // unit identifier and a PDU of at most 253 bytes
} // namespace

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
    while (!busy_ && !closing_ && buffer_.size() >= kHeaderSize) {
        const auto byteAt = [this](int i) { return static_cast<std::uint8_t>(buffer_[i]); };
        const int protocol = byteAt(2) << 8 | byteAt(3);
        const int length = byteAt(4) << 8 | byteAt(5);
        if (length < 2 || length > kMaxLengthField) {
            // The stream has lost its framing; there is no way to find the next request.
            closing_ = true;
            socket_->abort();
            return;
        }
        if (buffer_.size() < 6 + length) return;
        const QByteArray adu = buffer_.left(6 + length);
        buffer_.remove(0, 6 + length);
        if (protocol == 0) answer(adu);
    }
}

void TcpSession::answer(const QByteArray& adu)
{
    const FaultPlan& faults = server_.faults();
    const QByteArray request = adu.mid(kHeaderSize);
    const QByteArray reply = faults.withInjectedException(request, HandleRequest(server_.instrument(), request));
    const std::uint64_t ordinal = server_.nextReplyOrdinal();
    ++requestsAnswered_;
    const bool closeAfter = faults.closeAfterRequests > 0 && requestsAnswered_ >= faults.closeAfterRequests;
    if (FaultPlan::hits(faults.dropEvery, ordinal)) {
        if (closeAfter) finish(true);
        return;
    }

    QByteArray frame = adu.left(kHeaderSize);
    if (FaultPlan::hits(faults.wrongTransactionIdEvery, ordinal)) {
        // The identifier travels low byte first; add one to it as a number.
        const quint16 identifier = static_cast<quint16>(
            (static_cast<std::uint8_t>(frame[0]) | static_cast<std::uint8_t>(frame[1]) << 8) + 1);
        frame[0] = static_cast<char>(identifier & 0xFF);
        frame[1] = static_cast<char>(identifier >> 8);
    }
    const int length = static_cast<int>(reply.size()) + 1 + (FaultPlan::hits(faults.wrongLengthEvery, ordinal) ? 1 : 0);
    frame[4] = static_cast<char>(length >> 8);
    frame[5] = static_cast<char>(length & 0xFF);
    if (FaultPlan::hits(faults.wrongUnitIdEvery, ordinal))
        frame[6] = static_cast<char>(static_cast<std::uint8_t>(frame[6]) == 1 ? 2 : 1);
    frame.append(reply);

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
