// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>

// A Modbus TCP peer on 127.0.0.1 whose every answer the test scripts: it hands
// each chunk a client sends to `onRequest`, which writes whatever it likes.
class ScriptedTcpServer : public QObject {
public:
    using Handler = std::function<void(QTcpSocket& client, const QByteArray& request)>;

    explicit ScriptedTcpServer(Handler onRequest = {});
    quint16 port() const { return server_.serverPort(); }
    void setHandler(Handler onRequest) { handler_ = std::move(onRequest); }
    QList<QByteArray> requests() const { return requests_; }
    QTcpSocket* lastClient() const { return client_; }
    // Connections accepted so far.
    int connections() const { return connections_; }

private:
    QTcpServer server_;
    Handler handler_;
    QList<QByteArray> requests_;
    QPointer<QTcpSocket> client_;
    int connections_ = 0;
};

// A client socket connected to `port` on 127.0.0.1, or a failed test.
bool ConnectTo(QTcpSocket& socket, quint16 port);

// The Modbus TCP reply to `request` carrying `pdu`, identifier echoed, unit 255.
QByteArray TcpReplyTo(const QByteArray& request, const QByteArray& pdu);
