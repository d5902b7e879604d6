// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sim/Instrument.h"
#include "sim/MeterStats.h"
#include "sim/Scenario.h"

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace sim {

class Instrument;

// Simulated flow meters behind Modbus TCP, Modbus RTU (on a serial line, optionally through
// a dial-up modem) and RTU over TCP. One instrument by default; a gateway holds several
// behind one endpoint, and a fleet serves several endpoints, each on its own TCP port
// (see Scenario). Everything runs on the caller's event loop and never blocks, so it can
// live in a GUI thread beside the program that talks to it.
class Simulator : public QObject {
    Q_OBJECT
public:
    // The built-in instrument.
    explicit Simulator(QObject* parent = nullptr);
    // Instruments from a scenario (see LoadScenario / ParseScenario in Scenario.h).
    explicit Simulator(Scenario scenario, QObject* parent = nullptr);
    // The same on a clock of the caller's (monotonic milliseconds), which the silences and a
    // degrading line follow; the simulator's life starts at its reading now. The instruments'
    // own clocks keep to the system's.
    Simulator(Scenario scenario, MonotonicClock clock, QObject* parent = nullptr);
    ~Simulator() override;

    // How long the simulator has run, as the faults see it (see FaultPlan::silentSpells).
    qint64 lifeMs() const;

    // Listens for Modbus TCP; port 0 picks a free one. A fleet takes consecutive ports from
    // `port` (port 0: any free ones). Returns the first bound port, 0 on failure.
    quint16 startTcp(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);
    // The same for RTU frames over a raw TCP socket.
    quint16 startRtuOverTcp(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);
    // Every endpoint's bound port, in the order of the endpoints; empty when not listening.
    QList<quint16> tcpPorts() const;
    QList<quint16> rtuOverTcpPorts() const;
    // Creates a pseudo-terminal and answers Modbus RTU on it: a single instrument as network
    // `address`, a gateway's instruments at their unit identifiers. Not for a fleet.
    // Returns the path a client opens (e.g. /dev/pts/7), empty on failure.
    QString startRtuOnPty(quint8 address, bool withModem);
    // The same on a real serial device ("ttyUSB0" or a full path), raw 8N1.
    bool startRtuOnDevice(const QString& deviceName, int baudRate, quint8 address, bool withModem);
    // Closes the TCP servers, their connections and the serial line.
    void stop();

    QString errorString() const;

    // The instruments, endpoint by endpoint: a fleet of N endpoints behind gateways of K
    // units holds N * K of them, instrument i on endpoint i / K.
    int instrumentCount() const;
    int endpointCount() const;
    int endpointOf(int instrument) const;
    // The live model of one instrument, for reading or changing registers and archives while running.
    Instrument& instrument(int index = 0);
    std::uint16_t serialNumber(int instrument) const;
    // Behind a gateway, the unit identifier that reaches the instrument (its network address).
    std::optional<std::uint8_t> unitId(int instrument) const;

    // Faults and modem behaviour may be changed while running; they apply to the next request.
    FaultPlan& faults();
    ModemSettings& modemSettings();
    // What the modem in front of the serial line heard (see AtModem::heard), and
    // whether it still holds the telephone line.
    QList<QByteArray> modemHeard() const;
    bool modemOffHook() const;

    // What the transports did for one instrument, and for all (with what reached none of them).
    MeterStats stats(int instrument) const;
    MeterStats totalStats() const;
    // Starts every count again from zero (the faults' own sequences run on).
    void resetStats();

    // Every instrument gains a new hourly record that carries on from its newest one.
    void appendHourlyRecords();
    // Does that every `intervalMs` (0 stops it). Meanwhile the hourly records come from here
    // alone, not also from the instruments' clocks, so their times stay in order.
    void growHourlyArchives(int intervalMs);

private:
    bool attachSerialLine(int fd, int heldOpenFd, quint8 address, bool withModem);

    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace sim
