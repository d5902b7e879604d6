#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include <cstdint>

namespace sim {

class Instrument;
struct FaultPlan;

// The instrument's Modbus TCP side: any unit identifier is answered, and the
// transaction identifier goes back exactly as it came.
class TcpServer : public QObject {
    Q_OBJECT
public:
    TcpServer(Instrument& instrument, const FaultPlan& faults, QObject* parent = nullptr);

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const { return server_.serverPort(); }
    QString errorString() const { return server_.errorString(); }
    void close();

    Instrument& instrument() { return instrument_; }
    const FaultPlan& faults() const { return faults_; }
    // Replies are counted across connections, so "every Nth" faults do not restart on reconnect.
    std::uint64_t nextReplyOrdinal() { return ++replyOrdinal_; }

private:
    void acceptConnections();

    Instrument& instrument_;
    const FaultPlan& faults_;
    QTcpServer server_;
    std::uint64_t replyOrdinal_ = 0;
};

} // namespace sim
