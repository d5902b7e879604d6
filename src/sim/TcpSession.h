// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>

class QTcpSocket;

namespace sim {

class TcpServer;

// One client connection: requests are taken from the stream one after another, and the
// next is not started before the reply to the last one (which may be late or split) is out.
class TcpSession : public QObject {
    Q_OBJECT
public:
    TcpSession(TcpServer& server, QTcpSocket* socket);

private:
    void readRequests();
    void answer(const QByteArray& adu);
    void finish(bool closeAfter);
    void write(const QByteArray& bytes);
    // The rest of a split reply held back to go after the next reply (FaultPlan::interleaveSplits).
    void sendHeldTail();

    TcpServer& server_;
    QTcpSocket* socket_;
    QByteArray buffer_;
    int requestsAnswered_ = 0;
    bool busy_ = false;
    bool closing_ = false;
    QByteArray heldTail_;
};

} // namespace sim
