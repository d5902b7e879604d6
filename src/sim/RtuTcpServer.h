// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

namespace sim {

class MeterGroup;
struct FaultPlan;

// Modbus RTU frames through a raw TCP socket, as a transparent serial-to-Ethernet converter
// passes them: each connection is a line of its own, requests are cut from the stream by the
// lengths their functions call for, and an address no instrument holds gets silence.
class RtuTcpServer : public QObject {
    Q_OBJECT
public:
    RtuTcpServer(MeterGroup& meters, const FaultPlan& faults, int silenceGapMs, QObject* parent = nullptr);

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const { return server_.serverPort(); }
    QString errorString() const { return server_.errorString(); }
    void close();

private:
    void acceptConnections();

    MeterGroup& meters_;
    const FaultPlan& faults_;
    int silenceGapMs_;
    QTcpServer server_;
};

} // namespace sim
