#pragma once

#include "link/LinkWaits.h"
#include "link/SerialTimeouts.h"

#include <QSerialPort>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

// The serial port the instrument (or its modem) hangs on.
//
// Reads and writes wait through the link's waits, so the window keeps painting
// and handling clicks while the line is busy; closing the port or an abort
// ends any wait at once. A failure of the device itself (an adapter pulled,
// the far end of the line gone) closes the line at once, so that it neither
// spins on the error nor waits out its time-outs, and is reported once.
class SerialLine {
public:
    SerialLine();
    explicit SerialLine(LinkWaits& waits);
    ~SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Opens the named device for exclusive reading and writing; false when it
    // cannot be opened (the line stays closed).
    bool open(const QString& name);
    void close();
    bool isOpen() const { return port_.isOpen(); }

    QSerialPort& port() { return port_; }
    LinkWaits& waits() { return *waits_; }
    const SerialTimeouts& timeouts() const { return timeouts_; }
    void setTimeouts(const SerialTimeouts& timeouts) { timeouts_ = timeouts; }

    // Called once when the device fails under an open line, with the system's reason.
    void setFailureHandler(std::function<void(const QString& reason)> handler) { onFailure_ = std::move(handler); }
    // True from a device failure until the line is opened again.
    bool lost() const { return lost_; }

    // Discards whatever waits in the receive and transmit buffers.
    void purge();
    // Writes all bytes, waiting at most the write time-out; returns the count handed on.
    int write(const std::uint8_t* data, int length);
    int write(const std::uint8_t* data, int length, LinkWaits::Ticket ticket);
    // Reads up to `length` bytes under the read time-outs; returns the count read.
    int read(std::uint8_t* buffer, int length);
    int read(std::uint8_t* buffer, int length, LinkWaits::Ticket ticket);

    // Ends a read or write that waits now, keeping what has arrived.
    void abortWait() { waits_->abortAll(); }
    // True when the last read or write ended early: the port was closed or
    // failed under it, the wait was aborted, or the application is quitting.
    bool interrupted() const { return interrupted_; }

private:
    void onError(QSerialPort::SerialPortError error);

    std::unique_ptr<LinkWaits> ownWaits_;
    LinkWaits* waits_;
    QSerialPort port_;
    SerialTimeouts timeouts_ = kStandardSerialTimeouts;
    std::function<void(const QString&)> onFailure_;
    bool lost_ = false;
    bool interrupted_ = false;
};
