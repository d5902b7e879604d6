#include "link/TcpTransaction.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace {

constexpr std::size_t kHeaderSize = 7;
constexpr int kWoken = 1;

} // namespace

int BuildTcpRequest(std::span<std::uint8_t> frame, std::uint16_t transactionId, std::span<const std::uint8_t> pdu)
{
    const std::size_t length = kHeaderSize + pdu.size();
    if (pdu.empty() || length > frame.size()) return 0;
    const std::size_t lengthField = pdu.size() + 1;
    frame[0] = static_cast<std::uint8_t>(transactionId & 0xFF); // low byte first, unlike every other field
    frame[1] = static_cast<std::uint8_t>(transactionId >> 8);
    frame[2] = 0;
    frame[3] = 0;
    frame[4] = static_cast<std::uint8_t>(lengthField >> 8);
    frame[5] = static_cast<std::uint8_t>(lengthField & 0xFF);
    frame[6] = kTcpUnitId;
    std::copy(pdu.begin(), pdu.end(), frame.begin() + kHeaderSize);
    return static_cast<int>(length);
}

TcpReplyStatus CheckTcpReply(
    std::span<const std::uint8_t> received, std::uint16_t transactionId, std::size_t replyCapacity)
{
    if (received.size() < kHeaderSize) return TcpReplyStatus::Incomplete;
    if ((received[0] | received[1] << 8) != transactionId) return TcpReplyStatus::WrongId;
    if (received[2] != 0 || received[3] != 0) return TcpReplyStatus::WrongProtocol;
    if (received[6] != kTcpUnitId) return TcpReplyStatus::WrongUnit;
    const std::size_t lengthField = static_cast<std::size_t>(received[4] << 8 | received[5]);
    if (lengthField == 0 || lengthField - 1 > replyCapacity) return TcpReplyStatus::WrongLength;
    const std::size_t carried = received.size() - 6;
    if (carried < lengthField) return TcpReplyStatus::Incomplete;
    if (carried > lengthField) return TcpReplyStatus::WrongLength;
    return TcpReplyStatus::Ok;
}

QString TcpReplyMessage(TcpReplyStatus status)
{
    switch (status) {
    case TcpReplyStatus::WrongId:
        return QStringLiteral("Неправильный идентификатор пакета!");
    case TcpReplyStatus::WrongProtocol:
        return QStringLiteral("Неправильный идентификатор протокола!");
    case TcpReplyStatus::WrongUnit:
        return QStringLiteral("Неправильный идентификатор устройства!");
    case TcpReplyStatus::WrongLength:
    case TcpReplyStatus::Incomplete:
        return QStringLiteral("Неправильная длина пакета!");
    case TcpReplyStatus::Ok:
        break;
    }
    return {};
}

TcpTransactionRunner::TcpTransactionRunner(
    QTcpSocket& socket, std::uint16_t& transactionId, bool& replyReady, const int& timeoutMs, ProgressText progress)
    : socket_(socket)
    , transactionId_(transactionId)
    , replyReady_(replyReady)
    , timeoutMs_(timeoutMs)
    , progress_(std::move(progress))
{
}

bool TcpTransactionRunner::waitForMore(int remainingMs)
{
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { loop.exit(kWoken); });
    // The window's own read handler runs on the same signal before the loop
    // returns, so it still sees the byte count that arrived.
    QObject::connect(&socket_, &QIODevice::readyRead, &loop, [&] { loop.exit(kWoken); });
    QObject::connect(&socket_, &QAbstractSocket::disconnected, &loop, [&] {
        interrupted_ = true;
        loop.exit(kWoken);
    });
    QObject::connect(&socket_, &QIODevice::aboutToClose, &loop, [&] {
        interrupted_ = true;
        loop.exit(kWoken);
    });
    deadline.start(std::max(remainingMs, 0));
    if (loop.exec() != kWoken) interrupted_ = true;
    return !interrupted_;
}

int TcpTransactionRunner::run(
    std::span<const std::uint8_t> pdu, std::span<std::uint8_t> reply, std::int32_t& replyLength)
{
    interrupted_ = false;
    ++transactionId_;
    if (socket_.state() != QAbstractSocket::ConnectedState) {
        interrupted_ = true;
        return -1;
    }
    // Whatever is still on the socket belongs to an earlier exchange that timed
    // out or was refused; it must never be taken for this reply.
    socket_.readAll();

    const int requestLength = BuildTcpRequest(txFrame_, transactionId_, pdu);
    if (requestLength == 0) return -1;
    replyReady_ = false;
    socket_.write(reinterpret_cast<const char*>(txFrame_.data()), requestLength);
    socket_.flush();

    QElapsedTimer elapsed;
    elapsed.start();
    std::size_t received = 0;
    TcpReplyStatus status = TcpReplyStatus::Incomplete;
    for (;;) {
        const qint64 got = socket_.read(
            reinterpret_cast<char*>(rxFrame_.data()) + received, static_cast<qint64>(rxFrame_.size() - received));
        if (got > 0) received += static_cast<std::size_t>(got);
        status = CheckTcpReply(std::span(rxFrame_.data(), received), transactionId_, reply.size());
        if (status != TcpReplyStatus::Incomplete) break;
        if (received == rxFrame_.size()) {
            status = TcpReplyStatus::WrongLength;
            break;
        }
        const int remaining = timeoutMs_ - static_cast<int>(elapsed.elapsed());
        if (remaining <= 0 || !waitForMore(remaining)) break;
    }
    if (interrupted_) return -1;
    // Nothing at all within the time-out: no text, the reply length untouched.
    if (received == 0) return -1;
    if (status != TcpReplyStatus::Ok) {
        progress_(TcpReplyMessage(status));
        replyLength = 0;
        return -1;
    }
    const std::size_t pduLength = static_cast<std::size_t>(rxFrame_[4] << 8 | rxFrame_[5]) - 1;
    std::copy_n(rxFrame_.begin() + kHeaderSize, pduLength, reply.begin());
    replyLength = static_cast<std::int32_t>(pduLength);
    return 0;
}

TcpExchange::TcpExchange(TcpTransactionRunner& runner, FrameBuffers buffers)
    : runner_(runner)
    , buffers_(buffers)
{
}

ExchangeResult TcpExchange::exchange(int pduLength, int /*expectedReplyFrameLength*/)
{
    auto& tx = buffers_.TxFrame;
    if (pduLength <= 0 || pduLength >= static_cast<int>(tx.size())) return { ExchangeOutcome::Failed, {} };
    buffers_.TxLength = pduLength;
    const int result = runner_.run(
        std::span(tx.data() + 1, static_cast<std::size_t>(pduLength)), buffers_.RxFrame, buffers_.RxLength);
    if (runner_.interrupted()) return { ExchangeOutcome::Interrupted, {} };
    if (result != 0) return { ExchangeOutcome::Failed, {} };
    return { ExchangeOutcome::Ok,
        std::span<const std::uint8_t>(buffers_.RxFrame.data(), static_cast<std::size_t>(buffers_.RxLength)) };
}
