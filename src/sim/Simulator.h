#pragma once

#include "sim/Scenario.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

#include <memory>

namespace sim {

class Instrument;

// A simulated flow meter behind Modbus TCP and/or Modbus RTU (optionally through a
// dial-up modem). Everything runs on the caller's event loop and never blocks, so it can
// live in a GUI thread beside the program that talks to it.
class Simulator : public QObject {
    Q_OBJECT
public:
    // The built-in instrument.
    explicit Simulator(QObject* parent = nullptr);
    // An instrument from a scenario (see LoadScenario / ParseScenario in Scenario.h).
    explicit Simulator(Scenario scenario, QObject* parent = nullptr);
    ~Simulator() override;

    // Listens for Modbus TCP; port 0 picks a free one. Returns the bound port, 0 on failure.
    quint16 startTcp(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost), quint16 port = 0);
    // Creates a pseudo-terminal and answers Modbus RTU on it as network `address`.
    // Returns the path a client opens (e.g. /dev/pts/7), empty on failure.
    QString startRtuOnPty(quint8 address, bool withModem);
    // The same on a real serial device ("ttyUSB0" or a full path), raw 8N1.
    bool startRtuOnDevice(const QString& deviceName, int baudRate, quint8 address, bool withModem);
    // Closes the TCP server, its connections and the serial line.
    void stop();

    QString errorString() const;
    // The live model, for reading or changing registers and archives while running.
    Instrument& instrument();
    // Faults and modem behaviour may be changed while running; they apply to the next request.
    FaultPlan& faults();
    ModemSettings& modemSettings();

private:
    bool attachSerialLine(int fd, int heldOpenFd, quint8 address, bool withModem);

    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace sim
