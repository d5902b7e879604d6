// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/Simulator.h"

#include "sim/AtModem.h"
#include "sim/FdPort.h"
#include "sim/FleetMember.h"
#include "sim/Instrument.h"
#include "sim/Meter.h"
#include "sim/RtuServer.h"
#include "sim/RtuTcpServer.h"
#include "sim/SerialLine.h"
#include "sim/TcpServer.h"

#include <QTimer>

namespace sim {

struct Simulator::Parts {
    // Members are initialized in declaration order. clock is moved in before startedAtMs reads it
    // through this->clock, and gateway is set before perEndpoint uses it.
    Parts(Scenario scenario, MonotonicClock clock)
        : clock(std::move(clock))
        , startedAtMs(this->clock())
        , faults(scenario.faults)
        , modem(scenario.modem)
        , silenceGapMs(scenario.silenceGapMs)
        , gateway(!scenario.gatewayUnits.empty())
        , perEndpoint(gateway ? static_cast<int>(scenario.gatewayUnits.size()) : 1)
        , growHourlyMs(scenario.growHourlyMs)
    {
        // The constructor builds endpoints × perEndpoint meters. Meter index = endpoint ×
        // perEndpoint + k. With gateway [1, 2, 3] and two endpoints, index 5 is endpoint 1, k = 2,
        // unit 3. Each meter's lambda captures this, which stays valid because Parts is never
        // moved out of its unique_ptr.
        const int endpoints = std::max(1, scenario.fleetSize);
        meters.reserve(static_cast<std::size_t>(endpoints * perEndpoint));
        for (int endpoint = 0; endpoint < endpoints; ++endpoint) {
            std::vector<Meter*> group;
            for (int k = 0; k < perEndpoint; ++k) {
                const int index = endpoint * perEndpoint + k;
                auto meter = std::make_unique<Meter>(
                    FleetMember(scenario.instrument, index), index, [this] { return lifeMs(); });
                // The address comes from the unit's position k, so every endpoint repeats the same
                // unit identifiers.
                if (gateway) meter->instrument.setNetworkAddress(scenario.gatewayUnits[static_cast<std::size_t>(k)]);
                group.push_back(meter.get());
                meters.push_back(std::move(meter));
            }
            groups.push_back(std::make_unique<MeterGroup>(std::move(group), gateway));
        }
        growth.setTimerType(Qt::PreciseTimer);
    }

    qint64 lifeMs() const { return clock() - startedAtMs; }

    MonotonicClock clock;
    qint64 startedAtMs;
    FaultPlan faults;
    ModemSettings modem;
    int silenceGapMs;
    bool gateway;
    int perEndpoint;
    int growHourlyMs;
    // Declared before what serves them, so they outlive every server and session.
    std::vector<std::unique_ptr<Meter>> meters;
    std::vector<std::unique_ptr<MeterGroup>> groups;
    std::vector<std::unique_ptr<TcpServer>> tcp;
    std::vector<std::unique_ptr<RtuTcpServer>> rtuTcp;
    // Declared in the order they must go: the line first, so no bytes reach a deleted server.
    std::unique_ptr<RtuServer> rtu;
    std::unique_ptr<AtModem> atModem;
    std::unique_ptr<FdPort> line;
    QTimer growth;
    QString error;
};

namespace {

// Starts one server per endpoint on consecutive ports (or each on a free one); all or none.
template <typename Server, typename Make>
bool ListenAll(std::vector<std::unique_ptr<Server>>& servers, int count, const QHostAddress& address, quint16 port,
    Make make, QString* error)
{
    // Running servers are closed and dropped first, so calling this again restarts all endpoints
    // instead of adding to them.
    for (auto& server : servers)
        server->close();
    servers.clear();
    // Port 0 lets each server take any free port. Otherwise the ports are consecutive. quint16
    // promotes to int here, so 65530 with 10 endpoints gives 65539 and fails instead of wrapping.
    if (port != 0 && port + count - 1 > 0xFFFF) {
        *error = QStringLiteral("ports %1 to %2: beyond 65535").arg(port).arg(port + count - 1);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        auto server = make(i);
        const quint16 wanted = port == 0 ? 0 : static_cast<quint16>(port + i);
        // On the first failure the servers already started are closed too, so the vector ends up
        // empty or complete.
        if (!server->listen(address, wanted)) {
            *error = QStringLiteral("port %1: %2").arg(wanted).arg(server->errorString());
            for (auto& started : servers)
                started->close();
            servers.clear();
            return false;
        }
        servers.push_back(std::move(server));
    }
    return true;
}

} // namespace

Simulator::Simulator(QObject* parent)
    : Simulator(BuiltInScenario(), parent)
{
}

Simulator::Simulator(Scenario scenario, QObject* parent)
    : Simulator(std::move(scenario), SystemMonotonicClock(), parent)
{
}

Simulator::Simulator(Scenario scenario, MonotonicClock clock, QObject* parent)
    : QObject(parent)
    , parts_(std::make_unique<Parts>(std::move(scenario), std::move(clock)))
{
    // The timer is connected once here. growHourlyArchives only starts or stops it.
    connect(&parts_->growth, &QTimer::timeout, this, &Simulator::appendHourlyRecords);
    if (parts_->growHourlyMs > 0) growHourlyArchives(parts_->growHourlyMs);
}

Simulator::~Simulator()
{
    // Servers, sessions and the line are shut down while parts_ and its meters still exist.
    stop();
}

quint16 Simulator::startTcp(const QHostAddress& address, quint16 port)
{
    const bool started = ListenAll(
        parts_->tcp, endpointCount(), address, port,
        [this](int i) {
            return std::make_unique<TcpServer>(*parts_->groups[static_cast<std::size_t>(i)], parts_->faults);
        },
        &parts_->error);
    // Returns the first endpoint's port. The rest follow consecutively when a port was given. 0
    // means failure, with errorString set.
    return started ? parts_->tcp.front()->port() : 0;
}

quint16 Simulator::startRtuOverTcp(const QHostAddress& address, quint16 port)
{
    const bool started = ListenAll(
        parts_->rtuTcp, endpointCount(), address, port,
        [this](int i) {
            return std::make_unique<RtuTcpServer>(
                *parts_->groups[static_cast<std::size_t>(i)], parts_->faults, parts_->silenceGapMs);
        },
        &parts_->error);
    return started ? parts_->rtuTcp.front()->port() : 0;
}

QList<quint16> Simulator::tcpPorts() const
{
    QList<quint16> ports;
    for (const auto& server : parts_->tcp)
        ports.append(server->port());
    return ports;
}

QList<quint16> Simulator::rtuOverTcpPorts() const
{
    QList<quint16> ports;
    for (const auto& server : parts_->rtuTcp)
        ports.append(server->port());
    return ports;
}

QString Simulator::startRtuOnPty(quint8 address, bool withModem)
{
    // Only the first group is wired to a serial line, so a fleet is refused rather than partly
    // served.
    if (endpointCount() > 1) {
        parts_->error = QStringLiteral("a serial line holds the instruments of one endpoint, not a fleet");
        return {};
    }
    const OpenedLine line = OpenPseudoTerminal();
    if (!line.ok()) {
        parts_->error = line.error;
        return {};
    }
    // An empty string returned means failure.
    attachSerialLine(line.fd, line.heldOpenFd, address, withModem);
    return line.path;
}

bool Simulator::startRtuOnDevice(const QString& deviceName, int baudRate, quint8 address, bool withModem)
{
    if (endpointCount() > 1) {
        parts_->error = QStringLiteral("a serial line holds the instruments of one endpoint, not a fleet");
        return false;
    }
    const OpenedLine line = OpenSerialDevice(deviceName, baudRate);
    if (!line.ok()) {
        parts_->error = line.error;
        return false;
    }
    return attachSerialLine(line.fd, line.heldOpenFd, address, withModem);
}

bool Simulator::attachSerialLine(int fd, int heldOpenFd, quint8 address, bool withModem)
{
    // Any earlier line is removed in the same order stop uses, before new objects take its place.
    parts_->line.reset();
    parts_->atModem.reset();
    parts_->rtu.reset();
    // Behind a gateway each instrument keeps its unit identifier as its address.
    if (!parts_->gateway) parts_->meters.front()->instrument.setNetworkAddress(address);
    parts_->line = std::make_unique<FdPort>(fd, heldOpenFd);
    parts_->rtu = std::make_unique<RtuServer>(
        *parts_->groups.front(), parts_->faults, parts_->silenceGapMs, parts_->silenceGapMs);
    FdPort* port = parts_->line.get();
    RtuServer* rtu = parts_->rtu.get();
    // With a modem, bytes flow line → modem → RTU server, and replies flow server → modem → line.
    // Without one, the line and the server are connected directly.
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
    // stop can run more than once, and it runs from the destructor. Closing then clearing leaves
    // empty vectors, and resetting null pointers does nothing.
    for (auto& server : parts_->tcp)
        server->close();
    parts_->tcp.clear();
    for (auto& server : parts_->rtuTcp)
        server->close();
    parts_->rtuTcp.clear();
    parts_->line.reset();
    parts_->atModem.reset();
    parts_->rtu.reset();
}

qint64 Simulator::lifeMs() const
{
    return parts_->lifeMs();
}

QString Simulator::errorString() const
{
    return parts_->error;
}

int Simulator::instrumentCount() const
{
    return static_cast<int>(parts_->meters.size());
}

int Simulator::endpointCount() const
{
    return static_cast<int>(parts_->groups.size());
}

int Simulator::endpointOf(int instrument) const
{
    // For example, with 3 units per endpoint, instrument 5 belongs to endpoint 1.
    return instrument / parts_->perEndpoint;
}

Instrument& Simulator::instrument(int index)
{
    // at() throws std::out_of_range for an index outside the fleet.
    return parts_->meters.at(static_cast<std::size_t>(index))->instrument;
}

std::uint16_t Simulator::serialNumber(int instrument) const
{
    return parts_->meters.at(static_cast<std::size_t>(instrument))->instrument.serialNumber();
}

std::optional<std::uint8_t> Simulator::unitId(int instrument) const
{
    // Without a gateway no instrument has a unit identifier, even though each still has a network
    // address.
    if (!parts_->gateway) return std::nullopt;
    return parts_->meters.at(static_cast<std::size_t>(instrument))->instrument.networkAddress();
}

FaultPlan& Simulator::faults()
{
    return parts_->faults;
}

ModemSettings& Simulator::modemSettings()
{
    return parts_->modem;
}

QList<QByteArray> Simulator::modemHeard() const
{
    return parts_->atModem ? parts_->atModem->heard() : QList<QByteArray> {};
}

bool Simulator::modemOffHook() const
{
    return parts_->atModem && parts_->atModem->offHook();
}

MeterStats Simulator::stats(int instrument) const
{
    return parts_->meters.at(static_cast<std::size_t>(instrument))->stats;
}

MeterStats Simulator::totalStats() const
{
    // The total counts each meter's own stats plus each group's stats, which no single meter
    // holds.
    MeterStats total;
    for (const auto& meter : parts_->meters)
        total += meter->stats;
    for (const auto& group : parts_->groups)
        total += group->stats();
    return total;
}

void Simulator::resetStats()
{
    for (const auto& meter : parts_->meters)
        meter->stats = {};
    for (const auto& group : parts_->groups)
        group->stats() = {};
}

void Simulator::appendHourlyRecords()
{
    // Timer slot: each instrument gains one hourly record per tick.
    for (const auto& meter : parts_->meters)
        meter->instrument.appendNextRecord(ArchiveKind::Hourly);
}

void Simulator::growHourlyArchives(int intervalMs)
{
    // A positive interval turns off clock-driven hourly records and starts the timer;
    // QTimer::start restarts it with the new interval if it was already running. Zero or below
    // stops the timer and gives hourly records back to the clock.
    for (const auto& meter : parts_->meters)
        meter->instrument.setHourlyRecordsFromClock(intervalMs <= 0);
    if (intervalMs <= 0) {
        parts_->growth.stop();
        return;
    }
    parts_->growth.start(intervalMs);
}

} // namespace sim
