#include "link/LinkSession.h"

#include "link/ExchangeMessages.h"
#include "link/ModemAnswer.h"
#include "link/RtuFrame.h"
#include "link/SerialTransaction.h"

#include <QElapsedTimer>

#include <algorithm>

namespace {

ExchangeError errorOf(TcpReplyStatus status)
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
        return ExchangeError::WrongLength;
    }
    return ExchangeError::WrongLength;
}

// Marks the link busy for one exchange (or dial) and frees it on every way out.
class BusyFlag {
public:
    explicit BusyFlag(bool& flag)
        : flag_(flag)
    {
        flag_ = true;
    }
    ~BusyFlag() { flag_ = false; }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

private:
    bool& flag_;
};

std::span<const std::uint8_t> bytesOf(const QByteArray& bytes)
{
    return { reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()) };
}

} // namespace

LinkSession::LinkSession(QObject* parent)
    : QObject(parent)
    , serialLine_(waits_)
{
    socket_.setObjectName(QStringLiteral("ClientSocket1"));
    serialLine_.setFailureHandler([this](const QString& reason) { onSerialFailure(reason); });
    connect(&socket_, &QTcpSocket::connected, this, [this] {
        connectTimer_.stop();
        tcpConnected_ = true;
        tcpLost_ = false;
        transactionId_ = 0;
        tcpReply_.forgetUnanswered();
        emit connected();
    });
    connect(&socket_, &QTcpSocket::readyRead, this, [this] { emit tcpBytesWaiting(socket_.bytesAvailable()); });
    connect(&socket_, &QTcpSocket::errorOccurred, this, &LinkSession::onSocketError);
    connect(&socket_, &QTcpSocket::disconnected, this, &LinkSession::onSocketDisconnected);
    connectTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, &LinkSession::onConnectTimeout);
}

LinkSession::~LinkSession()
{
    // A socket still connected reports its disconnection while it is destroyed;
    // by then nobody may listen.
    socket_.disconnect(this);
    connectTimer_.disconnect(this);
    waits_.abortAll();
    abortSocketQuietly();
    serialLine_.setFailureHandler({});
    serialLine_.close();
}

void LinkSession::connectTcp(const QString& host, quint16 port)
{
    if (socket_.state() != QAbstractSocket::UnconnectedState) abortSocketQuietly();
    tcpConnected_ = false;
    tcpLost_ = false;
    connectTimer_.start(timing_.tcpConnectTimeoutMs);
    socket_.connectToHost(host, port);
}

void LinkSession::onConnectTimeout()
{
    if (socket_.state() == QAbstractSocket::ConnectedState) return;
    abortSocketQuietly();
    emit connectFailed(SocketErrorReason(QAbstractSocket::SocketTimeoutError, QString()));
}

void LinkSession::onSocketError(QAbstractSocket::SocketError error)
{
    if (closingSocket_) return;
    const QString reason = SocketErrorReason(error, socket_.errorString());
    connectTimer_.stop();
    const bool wasConnected = tcpConnected_;
    tcpConnected_ = false;
    tcpLost_ = true;
    abortSocketQuietly();
    if (wasConnected)
        emit linkLost(LinkKind::Tcp, reason);
    else
        emit connectFailed(reason);
}

void LinkSession::onSocketDisconnected()
{
    // A drop without an error report (the peer closed cleanly) still ends the connection.
    if (closingSocket_ || !tcpConnected_) return;
    tcpConnected_ = false;
    tcpLost_ = true;
    abortSocketQuietly();
    emit linkLost(LinkKind::Tcp, SocketErrorReason(QAbstractSocket::RemoteHostClosedError, QString()));
}

void LinkSession::onSerialFailure(const QString& reason)
{
    emit linkLost(LinkKind::Serial, reason);
}

void LinkSession::abortSocketQuietly()
{
    closingSocket_ = true;
    socket_.abort();
    closingSocket_ = false;
}

void LinkSession::closeTcp()
{
    connectTimer_.stop();
    tcpConnected_ = false;
    abortSocketQuietly();
}

void LinkSession::closeSerial()
{
    serialLine_.close();
}

ExchangeResult LinkSession::exchange(std::span<const std::uint8_t> requestPdu, int expectedReplyPduLength)
{
    // The request and reply buffers allow one exchange at a time: a second one
    // (from a timer or a click handled inside this one's wait) touches nothing.
    if (exchanging_ || dialing_) return { ExchangeError::Busy, {} };
    const BusyFlag busy(exchanging_);
    if (kind_ == LinkKind::Serial) return serialExchange(requestPdu, expectedReplyPduLength);
    return tcpExchange(requestPdu);
}

ExchangeResult LinkSession::serialExchange(std::span<const std::uint8_t> requestPdu, int expectedReplyPduLength)
{
    const LinkWaits::Ticket ticket = waits_.ticket();
    if (requestPdu.empty() || requestPdu.size() + 3 > txFrame_.size()) return { ExchangeError::BadRequest, {} };
    std::copy(requestPdu.begin(), requestPdu.end(), txFrame_.begin() + 1);
    const int frameLength = FrameRtuRequest(txFrame_, serialAddress_, static_cast<int>(requestPdu.size()));
    if (frameLength == 0) return { ExchangeError::BadRequest, {} };
    lastRequest_ = std::span<const std::uint8_t>(txFrame_.data(), static_cast<std::size_t>(frameLength));
    const std::size_t expectedFrame = std::clamp<std::size_t>(
        static_cast<std::size_t>(std::max(expectedReplyPduLength, 0)) + 3, 3, rxFrame_.size());

    if (!serialLine_.isOpen()) {
        say(QString());
        return { serialLine_.lost() ? ExchangeError::LineLost : ExchangeError::NotConnected, {} };
    }
    observers_.tell(FrameDirection::Sent, LinkKind::Serial, FrameFormat::Rtu, lastRequestFrame());
    const int received = SerialTransaction(
        serialLine_, lastRequestFrame(), std::span(rxFrame_.data(), expectedFrame),
        [this](const QString& text) { say(text); }, ticket);
    const std::span<const std::uint8_t> frame(rxFrame_.data(), static_cast<std::size_t>(std::max(received, 0)));
    if (!frame.empty()) observers_.tell(FrameDirection::Received, LinkKind::Serial, FrameFormat::Rtu, frame);

    if (serialLine_.lost()) return { ExchangeError::LineLost, {} };
    if (waits_.expired(ticket) || !serialLine_.isOpen()) return { ExchangeError::Interrupted, {} };
    switch (CheckRtuReply(frame)) {
    case RtuReplyStatus::NoAnswer:
        return { ExchangeError::NoAnswer, {} };
    case RtuReplyStatus::CrcError:
        return { ExchangeError::CrcError, {} };
    case RtuReplyStatus::Ok:
        break;
    }
    // Another device on the bus answered: the instrument itself did not.
    if (frame[0] != serialAddress_) return { ExchangeError::NoAnswer, {} };
    return { ExchangeError::None, frame.subspan(1, frame.size() - 3) };
}

ExchangeResult LinkSession::tcpExchange(std::span<const std::uint8_t> requestPdu)
{
    const LinkWaits::Ticket ticket = waits_.ticket();
    ++transactionId_;
    if (!tcpConnected_ || socket_.state() != QAbstractSocket::ConnectedState)
        return { tcpLost_ ? ExchangeError::LineLost : ExchangeError::NotConnected, {} };
    const int requestLength = BuildTcpRequest(tcpTxFrame_, transactionId_, requestPdu);
    if (requestLength == 0) return { ExchangeError::BadRequest, {} };
    lastRequest_ = std::span<const std::uint8_t>(tcpTxFrame_.data(), static_cast<std::size_t>(requestLength));

    // Whatever is still on the socket belongs to an earlier exchange that timed
    // out or was refused; it must never be taken for this reply.
    socket_.readAll();
    tcpReply_.begin(transactionId_, rxFrame_.size());
    observers_.tell(FrameDirection::Sent, LinkKind::Tcp, FrameFormat::ModbusTcp, lastRequest_);
    socket_.write(reinterpret_cast<const char*>(lastRequest_.data()), requestLength);
    socket_.flush();

    const ExchangeError error = waitForTcpReply(ticket);
    if (tcpReply_.received() > 0)
        observers_.tell(FrameDirection::Received, LinkKind::Tcp, FrameFormat::ModbusTcp, tcpReply_.frame());
    if (error == ExchangeError::Timeout) {
        tcpReply_.markUnanswered(transactionId_);
        // Nothing at all within the time-out shows no text; a reply cut short is a bad length.
        if (tcpReply_.received() == 0) return { ExchangeError::Timeout, {} };
        say(TcpReplyMessage(TcpReplyStatus::WrongLength));
        return { ExchangeError::WrongLength, {} };
    }
    if (error != ExchangeError::None && tcpReply_.status() == TcpReplyStatus::Incomplete) return { error, {} };
    if (tcpReply_.status() != TcpReplyStatus::Ok) {
        say(TcpReplyMessage(tcpReply_.status()));
        return { errorOf(tcpReply_.status()), {} };
    }
    const std::span<const std::uint8_t> pdu = tcpReply_.pdu();
    std::copy(pdu.begin(), pdu.end(), rxFrame_.begin());
    return { ExchangeError::None, std::span<const std::uint8_t>(rxFrame_.data(), pdu.size()) };
}

ExchangeError LinkSession::waitForTcpReply(LinkWaits::Ticket ticket)
{
    QElapsedTimer elapsed;
    elapsed.start();
    for (;;) {
        const std::span<std::uint8_t> space = tcpReply_.freeSpace();
        const qint64 got = socket_.read(reinterpret_cast<char*>(space.data()), static_cast<qint64>(space.size()));
        if (tcpReply_.commit(got > 0 ? static_cast<std::size_t>(got) : 0) != TcpReplyStatus::Incomplete)
            return ExchangeError::None;
        if (tcpLost_) return ExchangeError::LineLost;
        if (waits_.expired(ticket) || socket_.state() != QAbstractSocket::ConnectedState)
            return ExchangeError::Interrupted;
        const int remaining = timing_.tcpReplyTimeoutMs - static_cast<int>(elapsed.elapsed());
        if (remaining <= 0) return ExchangeError::Timeout;
        waits_.wait(ticket, remaining, [this](QEventLoop& loop) {
            connect(&socket_, &QIODevice::readyRead, &loop, [&loop] { LinkWaits::Wake(loop); });
            connect(&socket_, &QAbstractSocket::stateChanged, &loop, [&loop] { LinkWaits::Wake(loop); });
        });
    }
}

DialResult LinkSession::dialModem(const QByteArray& command)
{
    if (exchanging_ || dialing_) return { DialEnd::Busy, {} };
    if (!serialLine_.isOpen()) return { DialEnd::NotConnected, {} };
    const BusyFlag busy(dialing_);
    const LinkWaits::Ticket ticket = waits_.ticket();

    serialLine_.purge();
    observers_.tell(FrameDirection::Sent, LinkKind::Serial, FrameFormat::ModemText, bytesOf(command));
    serialLine_.write(
        reinterpret_cast<const std::uint8_t*>(command.constData()), static_cast<int>(command.size()), ticket);

    std::array<std::uint8_t, kDialReplyCapacity> reply {};
    std::size_t received = 0;
    for (;;) {
        if (serialLine_.lost()) return { DialEnd::LineLost, {} };
        if (waits_.expired(ticket)) return { DialEnd::Aborted, {} };
        if (!serialLine_.isOpen()) return { DialEnd::LineLost, {} };
        const int wanted = static_cast<int>(std::min<std::size_t>(kDialReadChunk, reply.size() - received));
        const int count = serialLine_.read(reply.data() + received, wanted, ticket);
        // The operator's abort wins over bytes that came with it.
        if (waits_.expired(ticket)) return { DialEnd::Aborted, {} };
        if (count <= 0) continue; // the modem is still dialling; each read waited the line's time-outs
        received += static_cast<std::size_t>(count);
        const bool lineEnded = received >= 3 && reply[received - 2] == '\r' && reply[received - 1] == '\n';
        // A full buffer without a line end is judged as it stands: no byte may go beyond it.
        if (lineEnded || received == reply.size()) break;
    }
    const QByteArray answer(reinterpret_cast<const char*>(reply.data()), static_cast<qsizetype>(received));
    observers_.tell(FrameDirection::Received, LinkKind::Serial, FrameFormat::ModemText, bytesOf(answer));
    return { DialEnd::Answered, answer };
}

void LinkSession::hangUpModem(const std::function<void(const QString&)>& status)
{
    // Runs after an abort of whatever waited; its own waits take a fresh ticket.
    const LinkWaits::Ticket ticket = waits_.ticket();
    const BusyFlag busy(dialing_);
    constexpr int kAnswerLength = 6;
    std::array<std::uint8_t, kAnswerLength> answer {};
    const auto send = [&](const QByteArray& command) {
        serialLine_.purge();
        observers_.tell(FrameDirection::Sent, LinkKind::Serial, FrameFormat::ModemText, bytesOf(command));
        serialLine_.write(
            reinterpret_cast<const std::uint8_t*>(command.constData()), static_cast<int>(command.size()), ticket);
    };
    const auto acknowledged = [&] {
        const int received = serialLine_.read(answer.data(), kAnswerLength, ticket);
        const QByteArrayView bytes(reinterpret_cast<const char*>(answer.data()), std::max(received, 0));
        if (received > 0)
            observers_.tell(FrameDirection::Received, LinkKind::Serial, FrameFormat::ModemText,
                { answer.data(), std::size_t(received) });
        return received == kAnswerLength && ModemAnsweredOk(bytes);
    };

    if (waits_.pause(ticket, timing_.modemHangupPauseMs) == LinkWaits::End::Aborted || !serialLine_.isOpen()) return;
    send(QByteArrayLiteral("+++"));
    if (waits_.pause(ticket, timing_.modemHangupPauseMs) == LinkWaits::End::Aborted || !serialLine_.isOpen()) return;
    if (!acknowledged()) return;
    status(QStringLiteral("Командный режим"));
    send(QByteArrayLiteral("ATH\r"));
    if (acknowledged()) status(QStringLiteral("Соединение разорвано"));
}
