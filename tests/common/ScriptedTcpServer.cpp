// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ScriptedTcpServer.h"

#include <QTest>

ScriptedTcpServer::ScriptedTcpServer(Handler onRequest)
    : handler_(std::move(onRequest))
{
    // Port 0 picks a free port, which port() reports.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // Takes every pending connection. lastClient() follows the newest, but each socket keeps
        // its own readyRead handler.
        while (QTcpSocket* client = server_.nextPendingConnection()) {
            client_ = client;
            ++connections_;
            client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            connect(client, &QTcpSocket::readyRead, this, [this, client] {
                // Each readyRead chunk counts as one request, as TCP delivered it. A frame split
                // across reads reaches the handler in pieces.
                const QByteArray request = client->readAll();
                requests_.append(request);
                if (handler_) handler_(*client, request);
            });
        }
    });
}

bool ConnectTo(QTcpSocket& socket, quint16 port)
{
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Runs the event loop for up to 2 s.
    return QTest::qWaitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 2000);
}

QByteArray TcpReplyTo(const QByteArray& request, const QByteArray& pdu)
{
    // Echoes the transaction and protocol identifiers. The length counts the unit byte plus the
    // PDU, so a 5-byte PDU gives 00 06.
    QByteArray reply = request.left(4);
    const int length = static_cast<int>(pdu.size()) + 1;
    reply.append(static_cast<char>(length >> 8));
    reply.append(static_cast<char>(length & 0xFF));
    reply.append(static_cast<char>(0xFF));
    reply.append(pdu);
    return reply;
}
