// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/LinkEvents.h"
#include "link/TimedStream.h"
#include "link/Waiter.h"

#include <QObject>
#include <QTcpSocket>
#include <QTimer>

// The TCP connection to the instrument or its converter: connecting within a
// time-out, noticing a drop, and the timed reads and writes over the socket.
class TcpChannel : public QObject, public ByteChannel {
    Q_OBJECT

public:
    TcpChannel();
    ~TcpChannel() override;

    // Starts a connection; connected() or connectFailed() follows, within
    // `timeoutMs` at the latest. An attempt under way is replaced.
    void connectTo(const QString& host, quint16 port, int timeoutMs);
    // Our own closing: no failure is reported for it.
    void close();
    // Opens the connection anew to the same host and port, quietly: no
    // connectedNow() when it is up. True once it is; a failure to connect is
    // reported as a drop. Ends false at once when closed meanwhile.
    Waiter<bool>::Awaiter reopen(int timeoutMs);
    // Ends the wait for a reopening (false); the attempt itself goes on quietly.
    void stopAwaitingReopen()
    {
        if (reopened_.waiting()) reopened_.complete(false);
    }
    // Resumes now a wait that an abort ended; only while the channel's owner is destroyed.
    void settleNow()
    {
        stream_.settleNow();
        reopened_.settleNow();
    }
    bool connected() const { return connected_; }
    bool connecting() const { return connectTimer_.isActive(); }

    QTcpSocket& socket() { return socket_; }

    QIODevice& io() override { return socket_; }
    bool isOpen() const override { return connected_; }
    bool lost() const override { return lost_; }
    void discardInput() override;
    qint64 send(std::span<const std::uint8_t> bytes) override;
    void takeWaitingBytes() override;
    TimedStream& stream() override { return stream_; }

signals:
    void connectedNow();
    void connectFailed(const LinkFailure& failure);
    // The connection dropped under us; it is closed now.
    void dropped(const LinkFailure& failure);
    // Bytes have arrived; `waiting` are unread on the socket.
    void bytesArrived(qint64 waiting);

private:
    void onError(QAbstractSocket::SocketError error);
    void onDisconnected();
    void onConnectTimeout();
    void abortQuietly();
    void endReopening(bool connected);

    QTcpSocket socket_;
    QTimer connectTimer_;
    TimedStream stream_ { *this };
    bool connected_ = false;
    bool lost_ = false;
    bool closing_ = false;
    bool reopening_ = false;
    bool peeking_ = false; // takeWaitingBytes() is looking
    QString host_;
    quint16 port_ = 0;
    Waiter<bool> reopened_ { false };
};
