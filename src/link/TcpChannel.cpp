// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/TcpChannel.h"

#include "link/StraightWrite.h"

namespace {

LinkFailure FailureOf(QAbstractSocket::SocketError error, const QString& systemText)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return { LinkFailure::Cause::Refused, systemText };
    case QAbstractSocket::RemoteHostClosedError:
        return { LinkFailure::Cause::ClosedByPeer, systemText };
    case QAbstractSocket::HostNotFoundError:
        return { LinkFailure::Cause::HostNotFound, systemText };
    case QAbstractSocket::SocketTimeoutError:
        return { LinkFailure::Cause::TimedOut, systemText };
    case QAbstractSocket::NetworkError:
        return { LinkFailure::Cause::Network, systemText };
    default:
        return { LinkFailure::Cause::System, systemText };
    }
}

} // namespace

TcpChannel::TcpChannel()
{
    socket_.setObjectName(QStringLiteral("ClientSocket1"));
    connectTimer_.setSingleShot(true);
    connect(&socket_, &QTcpSocket::connected, this, [this] {
        connectTimer_.stop();
        // A request is one small segment: it goes at once, not when the last reply is acknowledged.
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connected_ = true;
        lost_ = false;
        if (reopening_) {
            endReopening(true);
            return;
        }
        emit connectedNow();
    });
    // Before any reader takes them: the window shows how many bytes wait.
    connect(&socket_, &QTcpSocket::readyRead, this, [this] { emit bytesArrived(socket_.bytesAvailable()); });
    connect(&socket_, &QTcpSocket::errorOccurred, this, &TcpChannel::onError);
    connect(&socket_, &QTcpSocket::disconnected, this, &TcpChannel::onDisconnected);
    connect(&connectTimer_, &QTimer::timeout, this, &TcpChannel::onConnectTimeout);
}

TcpChannel::~TcpChannel()
{
    // A socket still connected reports its disconnection while it is destroyed; by then nobody may listen.
    socket_.disconnect(this);
    connectTimer_.disconnect(this);
    stream_.abort();
    abortQuietly();
}

void TcpChannel::connectTo(const QString& host, quint16 port, int timeoutMs)
{
    if (socket_.state() != QAbstractSocket::UnconnectedState) abortQuietly();
    endReopening(false);
    host_ = host;
    port_ = port;
    connected_ = false;
    lost_ = false;
    connectTimer_.start(timeoutMs);
    socket_.connectToHost(host, port);
}

Waiter<bool>::Awaiter TcpChannel::reopen(int timeoutMs)
{
    if (host_.isEmpty() || reopening_) return reopened_.ready(false);
    abortQuietly();
    connected_ = false;
    lost_ = false;
    reopening_ = true;
    reopened_.reset();
    auto awaiter = reopened_.wait();
    connectTimer_.start(timeoutMs);
    socket_.connectToHost(host_, port_);
    return awaiter;
}

void TcpChannel::endReopening(bool connected)
{
    if (!reopening_) return;
    reopening_ = false;
    if (reopened_.waiting()) reopened_.complete(connected);
}

void TcpChannel::close()
{
    connectTimer_.stop();
    connected_ = false;
    endReopening(false);
    abortQuietly();
}

void TcpChannel::takeWaitingBytes()
{
    // A look that does not wait; what it finds is handed on through readyRead.
    // Finding nothing, the socket reports a time-out: no failure of the connection.
    if (socket_.state() != QAbstractSocket::ConnectedState) return;
    peeking_ = true;
    socket_.waitForReadyRead(0);
    peeking_ = false;
}

qint64 TcpChannel::send(std::span<const std::uint8_t> bytes)
{
    if (socket_.state() != QAbstractSocket::ConnectedState) return -1;
    const qint64 handed
        = SendOrQueue(socket_, static_cast<int>(socket_.socketDescriptor()), DescriptorKind::Socket, bytes);
    if (socket_.bytesToWrite() > 0) socket_.flush();
    return handed;
}

void TcpChannel::discardInput()
{
    if (socket_.state() == QAbstractSocket::ConnectedState) socket_.readAll();
}

void TcpChannel::onConnectTimeout()
{
    if (socket_.state() == QAbstractSocket::ConnectedState) return;
    abortQuietly();
    const LinkFailure failure { LinkFailure::Cause::TimedOut, QString() };
    if (reopening_) {
        // The connection the link had is gone for good.
        lost_ = true;
        endReopening(false);
        emit dropped(failure);
        return;
    }
    emit connectFailed(failure);
}

void TcpChannel::onError(QAbstractSocket::SocketError error)
{
    if (closing_ || (peeking_ && error == QAbstractSocket::SocketTimeoutError)) return;
    const LinkFailure failure = FailureOf(error, socket_.errorString());
    connectTimer_.stop();
    const bool wasConnected = connected_ || reopening_;
    connected_ = false;
    lost_ = true;
    abortQuietly();
    endReopening(false);
    if (wasConnected)
        emit dropped(failure);
    else
        emit connectFailed(failure);
}

void TcpChannel::onDisconnected()
{
    // A drop without an error report (the peer closed cleanly) still ends the connection.
    if (closing_ || !connected_) return;
    connected_ = false;
    lost_ = true;
    abortQuietly();
    emit dropped({ LinkFailure::Cause::ClosedByPeer, QString() });
}

void TcpChannel::abortQuietly()
{
    closing_ = true;
    socket_.abort();
    closing_ = false;
}
