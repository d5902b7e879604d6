// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/Exchange.h"
#include "link/FrameObserver.h"
#include "link/LinkEvents.h"
#include "link/LinkTiming.h"
#include "link/ModbusTcpTransport.h"
#include "link/ModemDialogue.h"
#include "link/OperationGate.h"
#include "link/PauseTimer.h"
#include "link/RtuTransport.h"
#include "link/SerialLine.h"
#include "link/TcpChannel.h"

#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// The connection to one instrument: the serial line (with its modem), Modbus
// TCP, or RTU frames through a TCP socket. It holds the transport the
// exchanges go over now, the gate that lets one operation run at a time, and
// the observers of the frames; the windows and the command-line reader drive
// it and show what it reports. Many sessions may run at once in one thread.
//
// Every wait on the link resumes its coroutine from the event loop (see
// ResumeQueue): an abort, a close or the gate's hand-over ends the waits
// under way and returns before any of them goes on.
//
// A session is destroyed from the event loop or its owner's code, never from
// inside one of its own reports or an operation it resumes. Its destructor
// ends every wait on it and resumes those coroutines at once, while all of it
// is whole; whatever they ask of it afterwards is refused.
class LinkSession : public QObject, public Exchange {
    Q_OBJECT

public:
    explicit LinkSession(QObject* parent = nullptr);
    ~LinkSession() override;

    LinkTiming timing() const { return timing_; }
    void setTiming(const LinkTiming& timing);

    // Held by an operation for its whole run; empty when another one runs.
    OperationGate::Hold holdOperation() { return gate_.tryHold(); }
    // Waits for the operations before to end: co_await session.awaitOperation().
    OperationGate::Acquire awaitOperation() { return gate_.acquire(); }
    bool operationRunning() const { return gate_.held(); }

    void attachObserver(FrameObserver* observer) { observers_.attach(observer); }
    void detachObserver(FrameObserver* observer) { observers_.detach(observer); }

    // The serial line. Opening it makes it the interface the exchanges take.
    std::optional<QString> openSerial(const QString& portName);
    void configureSerial(const SerialLineSettings& settings);
    SerialLineSettings serialSettings() const { return serialLine_.settings(); }
    bool serialOpen() const { return serialLine_.isOpen(); }
    QString serialPortName() const { return serialLine_.portName(); }
    // The Modbus address every RTU request starts with.
    void setSerialAddress(std::uint8_t address);
    // Our own closing: no failure is reported for it.
    void closeSerial();

    // Starts a Modbus TCP connection (RTU frames with `rtu`); connected() or
    // connectFailed() follows, within the connect time-out at the latest. An
    // attempt under way is replaced.
    void connectTcp(const QString& host, quint16 port, bool rtu = false);
    // co_await after connectTcp: nullopt once connected, else why not.
    Task<std::optional<LinkFailure>> connection();
    bool tcpConnected() const { return tcp_.connected(); }
    bool connecting() const { return tcp_.connecting(); }
    // The unit identifier of Modbus TCP requests (255 reaches the instrument itself).
    void setUnitId(std::uint8_t unitId) { modbusTcp_.setUnitId(unitId); }
    void closeTcp();

    // Which interface the exchanges go over.
    void setKind(LinkKind kind);
    LinkKind kind() const override { return active_->kind(); }

    Task<ExchangeResult> exchange(std::span<const std::uint8_t> requestPdu, int expectedReplyPduLength) override;
    Task<bool> paceArchiveRequest(int delayMs) override;

    // Dials through the modem on the open serial line: sends `command` and
    // collects the answer up to its line end (or a full buffer). A dial that
    // brings no call up (refused, given up, aborted) is hung up before this
    // ends; a lost line is the only end that leaves the modem as it was.
    Task<DialResult> dialModem(QByteArray command);
    bool dialing() const { return modem_.dialing(); }
    // Where the call of the last dial stands; None once it was hung up.
    ModemCall modemCall() const { return modem_.call(); }
    // Ends the modem's call as its state needs (the escape from line, a dial
    // stopped, or the hang-up alone), telling each acknowledged step.
    Task<void> hangUpModem(std::function<void(ModemHangUpStep)> told);

    // Ends every wait under way (an exchange, a pause, a dial, a connection
    // attempt being awaited); each ends as interrupted, and its operation goes
    // on from the event loop once this call has returned.
    void abort();
    // The same, but the operations go on at once, before this call returns:
    // only for the owner of those operations (a window) while it is destroyed
    // and still whole. Whatever they wait on next is not this session's.
    void abortNow();

signals:
    void progress(const LinkProgress& progress); // status panel 2
    void connected();
    void connectFailed(const LinkFailure& failure);
    // The serial device or the TCP connection failed under an open link; it is closed now.
    void linkLost(LinkKind kind, const LinkFailure& failure);

private:
    void report(const LinkProgress& step) { emit progress(step); }
    void onConnected();
    void onConnectFailed(const LinkFailure& failure);
    Transport& transportFor(LinkKind kind);

    LinkTiming timing_;
    OperationGate gate_;
    FrameObservers observers_;
    SerialLine serialLine_;
    TcpChannel tcp_;
    RtuTransport serialRtu_;
    ModbusTcpTransport modbusTcp_;
    RtuTransport networkRtu_;
    ModemDialogue modem_;
    PauseTimer pause_;
    // Every transport the exchanges may take, one entry each.
    const std::array<Transport*, 3> transports_ { &serialRtu_, &modbusTcp_, &networkRtu_ };
    Transport* active_ = &serialRtu_;
    Transport* tcpTransport_ = &modbusTcp_; // Modbus TCP or RTU framing, as the last connectTcp chose
    Waiter<std::optional<LinkFailure>> connection_ { LinkFailure { LinkFailure::Cause::Aborted, QString() } };
    bool closing_ = false; // being destroyed: no new wait begins
};

Q_DECLARE_METATYPE(LinkKind)
