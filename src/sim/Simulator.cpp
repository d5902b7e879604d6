#include "sim/Simulator.h"

#include "sim/AtModem.h"
#include "sim/FdPort.h"
#include "sim/Instrument.h"
#include "sim/RtuServer.h"
#include "sim/SerialLine.h"
#include "sim/TcpServer.h"

namespace sim {

struct Simulator::Parts {
    explicit Parts(Scenario scenario)
        : faults(scenario.faults)
        , modem(scenario.modem)
        , silenceGapMs(scenario.silenceGapMs)
        , instrument(std::move(scenario.instrument))
    {
    }

    FaultPlan faults;
    ModemSettings modem;
    int silenceGapMs;
    Instrument instrument;
    std::unique_ptr<TcpServer> tcp;
    // Declared in the order they must go: the line first, so no bytes reach a deleted server.
    std::unique_ptr<RtuServer> rtu;
    std::unique_ptr<AtModem> atModem;
    std::unique_ptr<FdPort> line;
    QString error;
};

Simulator::Simulator(QObject* parent)
    : Simulator(BuiltInScenario(), parent)
{
}

Simulator::Simulator(Scenario scenario, QObject* parent)
    : QObject(parent)
    , parts_(std::make_unique<Parts>(std::move(scenario)))
{
}

Simulator::~Simulator()
{
    stop();
}

quint16 Simulator::startTcp(const QHostAddress& address, quint16 port)
{
    if (parts_->tcp) parts_->tcp->close();
    parts_->tcp = std::make_unique<TcpServer>(parts_->instrument, parts_->faults);
    if (!parts_->tcp->listen(address, port)) {
        parts_->error = parts_->tcp->errorString();
        parts_->tcp.reset();
        return 0;
    }
    return parts_->tcp->port();
}

QString Simulator::startRtuOnPty(quint8 address, bool withModem)
{
    const OpenedLine line = OpenPseudoTerminal();
    if (!line.ok()) {
        parts_->error = line.error;
        return {};
    }
    attachSerialLine(line.fd, line.heldOpenFd, address, withModem);
    return line.path;
}

bool Simulator::startRtuOnDevice(const QString& deviceName, int baudRate, quint8 address, bool withModem)
{
    const OpenedLine line = OpenSerialDevice(deviceName, baudRate);
    if (!line.ok()) {
        parts_->error = line.error;
        return false;
    }
    return attachSerialLine(line.fd, line.heldOpenFd, address, withModem);
}

bool Simulator::attachSerialLine(int fd, int heldOpenFd, quint8 address, bool withModem)
{
    parts_->line.reset();
    parts_->atModem.reset();
    parts_->rtu.reset();
    parts_->instrument.setNetworkAddress(address);
    parts_->line = std::make_unique<FdPort>(fd, heldOpenFd);
    parts_->rtu = std::make_unique<RtuServer>(parts_->instrument, parts_->faults, parts_->silenceGapMs);
    FdPort* port = parts_->line.get();
    RtuServer* rtu = parts_->rtu.get();
    if (withModem) {
        parts_->atModem = std::make_unique<AtModem>(parts_->modem);
        AtModem* modem = parts_->atModem.get();
        connect(port, &FdPort::received, modem, &AtModem::receiveFromLine);
        connect(modem, &AtModem::toInstrument, rtu, &RtuServer::receive);
        connect(rtu, &RtuServer::transmit, modem, &AtModem::sendFromInstrument);
        connect(modem, &AtModem::toLine, port, &FdPort::send);
    } else {
        connect(port, &FdPort::received, rtu, &RtuServer::receive);
        connect(rtu, &RtuServer::transmit, port, &FdPort::send);
    }
    return true;
}

void Simulator::stop()
{
    if (parts_->tcp) {
        parts_->tcp->close();
        parts_->tcp.reset();
    }
    parts_->line.reset();
    parts_->atModem.reset();
    parts_->rtu.reset();
}

QString Simulator::errorString() const
{
    return parts_->error;
}
Instrument& Simulator::instrument()
{
    return parts_->instrument;
}
FaultPlan& Simulator::faults()
{
    return parts_->faults;
}
ModemSettings& Simulator::modemSettings()
{
    return parts_->modem;
}

} // namespace sim
