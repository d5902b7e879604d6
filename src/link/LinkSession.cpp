#include "link/LinkSession.h"

LinkSession::LinkSession(QObject* parent)
    : QObject(parent)
    , serialRtu_(LinkKind::Serial, serialLine_, observers_, [this](const LinkProgress& step) { report(step); })
    , modbusTcp_(tcp_, observers_, [this](const LinkProgress& step) { report(step); })
    , networkRtu_(LinkKind::RtuOverTcp, tcp_, observers_, [this](const LinkProgress& step) { report(step); })
    , modem_(serialLine_, observers_)
{
    qRegisterMetaType<LinkProgress>();
    qRegisterMetaType<LinkFailure>();
    qRegisterMetaType<LinkKind>();
    setTiming(timing_);
    serialLine_.setFailureHandler(
        [this](const QString& reason) { emit linkLost(LinkKind::Serial, { LinkFailure::Cause::System, reason }); });
    connect(&tcp_, &TcpChannel::connectedNow, this, &LinkSession::onConnected);
    connect(&tcp_, &TcpChannel::connectFailed, this, &LinkSession::onConnectFailed);
    connect(&tcp_, &TcpChannel::dropped, this,
        [this](const LinkFailure& failure) { emit linkLost(tcpTransport_->kind(), failure); });
    connect(&tcp_, &TcpChannel::bytesArrived, this, [this](qint64 waiting) {
        if (active_ == &modbusTcp_) report({ LinkProgress::Step::BytesArrived, static_cast<int>(waiting) });
    });
}

LinkSession::~LinkSession()
{
    // Whatever still waits ends now, while every part is still here to end it.
    abort();
    tcp_.disconnect(this);
    serialLine_.setFailureHandler({});
}

void LinkSession::setTiming(const LinkTiming& timing)
{
    timing_ = timing;
    serialRtu_.setTimeouts(timing_.serial);
    networkRtu_.setTimeouts(timing_.networkRtu());
    modbusTcp_.setReplyTimeout(timing_.tcpReplyTimeoutMs);
}

std::optional<QString> LinkSession::openSerial(const QString& portName)
{
    std::optional<QString> failure = serialLine_.open(portName);
    if (!failure) {
        serialRtu_.restart();
        active_ = &serialRtu_;
    }
    return failure;
}

void LinkSession::configureSerial(const SerialLineSettings& settings)
{
    serialLine_.configure(settings);
}

void LinkSession::setSerialAddress(std::uint8_t address)
{
    serialRtu_.setAddress(address);
    networkRtu_.setAddress(address);
}

void LinkSession::closeSerial()
{
    serialLine_.close();
}

void LinkSession::connectTcp(const QString& host, quint16 port, bool rtu)
{
    tcpTransport_ = rtu ? static_cast<Transport*>(&networkRtu_) : &modbusTcp_;
    active_ = tcpTransport_;
    tcp_.connectTo(host, port, timing_.tcpConnectTimeoutMs);
}

void LinkSession::onConnected()
{
    tcpTransport_->restart();
    emit connected();
    if (connection_.waiting()) connection_.complete(std::nullopt);
}

void LinkSession::onConnectFailed(const LinkFailure& failure)
{
    emit connectFailed(failure);
    if (connection_.waiting()) connection_.complete(failure);
}

Task<std::optional<LinkFailure>> LinkSession::connection()
{
    if (tcp_.connected()) co_return std::nullopt;
    if (!tcp_.connecting()) co_return LinkFailure { LinkFailure::Cause::System, QString() };
    connection_.reset();
    co_return co_await connection_.wait();
}

void LinkSession::closeTcp()
{
    tcp_.close();
}

void LinkSession::setKind(LinkKind kind)
{
    switch (kind) {
    case LinkKind::Serial:
        active_ = &serialRtu_;
        break;
    case LinkKind::Tcp:
    case LinkKind::RtuOverTcp:
        // The framing is the one the connection was made for.
        active_ = tcpTransport_;
        break;
    }
}

Task<ExchangeResult> LinkSession::exchange(std::span<const std::uint8_t> requestPdu, int expectedReplyPduLength)
{
    co_return co_await active_->exchange(requestPdu, expectedReplyPduLength);
}

Task<bool> LinkSession::paceArchiveRequest(int delayMs)
{
    if (!active_->pacesArchiveRequests() || delayMs <= 0) co_return true;
    co_return co_await pause_.wait(delayMs);
}

Task<DialResult> LinkSession::dialModem(QByteArray command)
{
    co_return co_await modem_.dial(std::move(command), timing_.serial);
}

Task<void> LinkSession::hangUpModem(std::function<void(ModemHangUpStep)> told)
{
    co_await modem_.hangUp(timing_.modemHangupPauseMs, timing_.serial, std::move(told));
}

void LinkSession::abort()
{
    // Each wait ended resumes its operation, which may start another wait at
    // once; only the waits under way when the abort came are ended.
    const bool paused = pause_.active();
    const bool serialWaits = modem_.waiting();
    const bool tcpReplyAwaited = modbusTcp_.awaitingReply();
    const bool tcpStreamWaits = !tcp_.stream().idle();
    const bool connectionAwaited = connection_.waiting();
    // An exchange between two of its waits ends at its next step.
    serialRtu_.interrupt();
    modbusTcp_.interrupt();
    networkRtu_.interrupt();
    if (paused) pause_.abort();
    if (serialWaits) modem_.abort();
    if (tcpReplyAwaited) modbusTcp_.abort();
    if (tcpStreamWaits) tcp_.stream().abort();
    if (connectionAwaited) connection_.complete(LinkFailure { LinkFailure::Cause::Aborted, QString() });
}
