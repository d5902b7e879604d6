// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

namespace sim {

class MeterGroup;
struct FaultPlan;

// The Modbus TCP side of one instrument, or of a gateway to several. The transaction
// identifier goes back exactly as it came, and so does the unit identifier.
class TcpServer : public QObject {
    Q_OBJECT
public:
    TcpServer(MeterGroup& meters, const FaultPlan& faults, QObject* parent = nullptr);

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const { return server_.serverPort(); }
    QString errorString() const { return server_.errorString(); }
    void close();

    MeterGroup& meters() { return meters_; }
    const FaultPlan& faults() const { return faults_; }

private:
    void acceptConnections();

    MeterGroup& meters_;
    const FaultPlan& faults_;
    QTcpServer server_;
};

} // namespace sim
