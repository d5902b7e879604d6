#pragma once

#include "link/SerialTimeouts.h"

#include <QEventLoop>
#include <QSerialPort>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <vector>

// The serial port the instrument (or its modem) hangs on.
//
// Reads and writes wait in a local event loop, so the window keeps painting
// and handling clicks while the line is busy; closing the port ends any wait
// at once. Only one read or write waits at a time.
class SerialLine {
public:
    SerialLine();
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Opens the named device for exclusive reading and writing; false when it
    // cannot be opened (the line stays closed).
    bool open(const QString& name);
    void close();
    bool isOpen() const { return port_.isOpen(); }

    QSerialPort& port() { return port_; }
    const SerialTimeouts& timeouts() const { return timeouts_; }
    void setTimeouts(const SerialTimeouts& timeouts) { timeouts_ = timeouts; }

    // Discards whatever waits in the receive and transmit buffers.
    void purge();
    // Writes all bytes, waiting at most the write time-out; returns the count handed on.
    int write(const std::uint8_t* data, int length);
    // Reads up to `length` bytes under the read time-outs; returns the count read.
    int read(std::uint8_t* buffer, int length);

    // Ends a read or write that waits now, keeping what has arrived; used when
    // the operator cancels or the window closes.
    void abortWait();
    // True when the last read or write ended early: the port was closed under
    // it, the wait was aborted, or the application is quitting.
    bool interrupted() const { return interrupted_; }

private:
    bool waitAtMost(QEventLoop& loop, QTimer& timer, int ms, bool& interrupted);

    QSerialPort port_;
    SerialTimeouts timeouts_ = kStandardSerialTimeouts;
    // Waits can nest (a handler that runs inside one wait may start another);
    // an abort must reach every one of them.
    struct ActiveWait {
        QEventLoop* loop;
        bool* interrupted;
    };
    std::vector<ActiveWait> activeWaits_;
    bool interrupted_ = false;
};
