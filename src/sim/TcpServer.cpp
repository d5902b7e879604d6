// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/TcpServer.h"

#include "sim/TcpSession.h"

#include <QTcpSocket>

namespace sim {

TcpServer::TcpServer(MeterGroup& meters, const FaultPlan& faults, QObject* parent)
    : QObject(parent)
    , meters_(meters)
    , faults_(faults)
{
    connect(&server_, &QTcpServer::newConnection, this, &TcpServer::acceptConnections);
}

bool TcpServer::listen(const QHostAddress& address, quint16 port)
{
    return server_.listen(address, port);
}

void TcpServer::close()
{
    server_.close();
    const auto sessions = findChildren<TcpSession*>(Qt::FindDirectChildrenOnly);
    for (TcpSession* session : sessions)
        delete session;
}

void TcpServer::acceptConnections()
{
    while (QTcpSocket* socket = server_.nextPendingConnection())
        new TcpSession(*this, socket);
}

} // namespace sim
