// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/RtuTcpServer.h"

#include "sim/RtuServer.h"

#include <QTcpSocket>

namespace sim {

namespace {

// A stream pauses where its segments end, so a request cut short by a pause is cut short
// by the client; this long a pause ends it anyway, so garbage cannot hold the line forever.
constexpr int kIncompleteRequestMs = 1000;

} // namespace

RtuTcpServer::RtuTcpServer(MeterGroup& meters, const FaultPlan& faults, int silenceGapMs, QObject* parent)
    : QObject(parent)
    , meters_(meters)
    , faults_(faults)
    , silenceGapMs_(silenceGapMs)
{
    connect(&server_, &QTcpServer::newConnection, this, &RtuTcpServer::acceptConnections);
}

bool RtuTcpServer::listen(const QHostAddress& address, quint16 port)
{
    return server_.listen(address, port);
}

void RtuTcpServer::close()
{
    server_.close();
    // Every child is one connection's line.
    const auto lines = findChildren<RtuServer*>(Qt::FindDirectChildrenOnly);
    for (RtuServer* line : lines)
        delete line;
}

void RtuTcpServer::acceptConnections()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        auto* line = new RtuServer(meters_, faults_, silenceGapMs_, kIncompleteRequestMs, this);
        socket->setParent(line);
        // Without it the two parts of a split reply could leave in one segment.
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, line, [socket, line] { line->receive(socket->readAll()); });
        connect(line, &RtuServer::transmit, socket, [socket](const QByteArray& bytes) {
            socket->write(bytes);
            socket->flush();
        });
        connect(socket, &QTcpSocket::disconnected, line, &QObject::deleteLater);
        if (socket->bytesAvailable() > 0) line->receive(socket->readAll());
    }
}

} // namespace sim
