// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/LinkSession.h"

// Members are built in their declaration order, so the serial line and TCP channel exist before
// the transports that hold references to them. Both serial-line users share `serialLine_`, both
// TCP users share `tcp_`, and every transport reports its steps through `report`.
LinkSession::LinkSession(QObject* parent)
    : QObject(parent)
    , serialRtu_(LinkKind::Serial, serialLine_, observers_, [this](const LinkProgress& step) { report(step); })
    , modbusTcp_(tcp_, observers_, [this](const LinkProgress& step) { report(step); })
    , networkRtu_(LinkKind::RtuOverTcp, tcp_, observers_, [this](const LinkProgress& step) { report(step); })
    , modem_(serialLine_, observers_)
{
    // Registered so these types can travel in queued signal connections.
    qRegisterMetaType<LinkProgress>();
    qRegisterMetaType<LinkFailure>();
    qRegisterMetaType<LinkKind>();
    // Pushes the default timing into every transport.
    setTiming(timing_);
    serialLine_.setFailureHandler(
        [this](const QString& reason) { emit linkLost(LinkKind::Serial, { LinkFailure::Cause::System, reason }); });
    connect(&tcp_, &TcpChannel::connectedNow, this, &LinkSession::onConnected);
    connect(&tcp_, &TcpChannel::connectFailed, this, &LinkSession::onConnectFailed);
    // A drop is reported with the framing the last connectTcp chose, even when the serial
    // transport is active now.
    connect(&tcp_, &TcpChannel::dropped, this,
        [this](const LinkFailure& failure) { emit linkLost(tcpTransport_->kind(), failure); });
    connect(&tcp_, &TcpChannel::bytesArrived, this, [this](qint64 waiting) {
        // Only Modbus TCP framing reports bytes waiting on the socket.
        if (active_ == &modbusTcp_) report({ LinkProgress::Step::BytesArrived, static_cast<int>(waiting) });
    });
}

LinkSession::~LinkSession()
{
    // Whatever still waits ends now and goes on at once, while every part is
    // still here for it to touch; nothing it starts afterwards is taken.
    closing_ = true;
    abortNow();
    // The session's members outlive this body, so their signals and the failure handler are cut
    // off first. Otherwise the members' teardown could call back into a half-destroyed session.
    tcp_.disconnect(this);
    serialLine_.setFailureHandler({});
}

// Each of the three kinds has one entry in `transports_`; the serial fallback is reached only for
// a kind with no entry.
Transport& LinkSession::transportFor(LinkKind kind)
{
    for (Transport* transport : transports_) {
        if (transport->kind() == kind) return *transport;
    }
    return serialRtu_;
}

void LinkSession::setTiming(const LinkTiming& timing)
{
    timing_ = timing;
    serialRtu_.setTimeouts(timing_.serial);
    networkRtu_.setTimeouts(timing_.networkRtu());
    modbusTcp_.setReplyTimeout(timing_.tcpReplyTimeoutMs);
    modbusTcp_.setConnectTimeout(timing_.tcpConnectTimeoutMs);
}

std::optional<QString> LinkSession::openSerial(const QString& portName)
{
    // A failure comes back as text, and the active transport stays as it was.
    std::optional<QString> failure = serialLine_.open(portName);
    if (!failure) {
        serialRtu_.restart();
        modem_.forgetCall();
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
    // The TCP framing becomes active before the connection is made; exchanges before then go to
    // this transport.
    tcpTransport_ = &transportFor(rtu ? LinkKind::RtuOverTcp : LinkKind::Tcp);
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
    // Checked in this order: already connected, being destroyed, then no attempt under way. The
    // last case fails with an empty system text.
    if (tcp_.connected()) co_return std::nullopt;
    if (closing_) co_return LinkFailure { LinkFailure::Cause::Aborted, QString() };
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
    // Over TCP the framing is the one the connection was made for.
    active_ = kind == LinkKind::Serial ? &serialRtu_ : tcpTransport_;
}

Task<ExchangeResult> LinkSession::exchange(std::span<const std::uint8_t> requestPdu, int expectedReplyPduLength)
{
    if (closing_) co_return ExchangeResult { ExchangeError::Interrupted, {} };
    co_return co_await active_->exchange(requestPdu, expectedReplyPduLength);
}

Task<bool> LinkSession::paceArchiveRequest(int delayMs)
{
    if (closing_) co_return false;
    // Transports that do not pace archive requests, and a delay of zero or less, go on at once
    // with `true`.
    if (!active_->pacesArchiveRequests() || delayMs <= 0) co_return true;
    co_return co_await pause_.wait(delayMs);
}

Task<DialResult> LinkSession::dialModem(QByteArray command)
{
    if (closing_) co_return DialResult { DialEnd::Aborted, {} };
    DialResult result = co_await modem_.dial(std::move(command), timing_.serial);
    // A dial that began and brought no call up, whatever ended it (its answer, a
    // time-out, the operator), leaves no modem off-hook: it is ended before the
    // caller hears how the dial went.
    const ModemCall call = modem_.call();
    // Not done while closing, since no new wait may begin then. The hang-up's own steps are told
    // to no one.
    if ((call == ModemCall::Dialling || call == ModemCall::Refused) && !closing_)
        co_await modem_.hangUp(timing_.modemHangupPauseMs, timing_.serial, [](ModemHangUpStep) { });
    co_return result;
}

Task<void> LinkSession::hangUpModem(std::function<void(ModemHangUpStep)> told)
{
    if (closing_) co_return;
    co_await modem_.hangUp(timing_.modemHangupPauseMs, timing_.serial, std::move(told));
}

// abort() first ends every wait; each settleNow then resumes the ended coroutines before this call
// returns.
void LinkSession::abortNow()
{
    abort();
    for (Transport* transport : transports_)
        transport->settleNow();
    serialLine_.stream().settleNow();
    modem_.settleNow();
    pause_.settleNow();
    connection_.settleNow();
}

void LinkSession::abort()
{
    // Nothing resumes inside this call (the coroutines go on from the event
    // loop), so every part can simply end the wait it has under way.
    for (Transport* transport : transports_)
        transport->abort();
    pause_.abort();
    modem_.abort();
    serialLine_.stream().abort();
    tcp_.stream().abort();
    // An awaited connection() ends as Aborted rather than with the waiter's pending outcome.
    connection_.overrule(LinkFailure { LinkFailure::Cause::Aborted, QString() });
}
