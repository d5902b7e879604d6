// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/TimedStream.h"

#include <QSerialPort>
#include <QString>

#include <functional>
#include <optional>

// Line settings as the port takes them.
struct SerialLineSettings {
    std::int32_t baudRate = 9600;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;

    bool operator==(const SerialLineSettings&) const = default;
};

// The serial port the instrument (or its modem) hangs on, with the timed
// reads and writes over it.
//
// A failure of the device itself (an adapter pulled, the far end of the line
// gone) closes the line at once, so that it neither spins on the error nor
// waits out its time-outs, and is reported once.
class SerialLine : public ByteChannel {
public:
    SerialLine();
    ~SerialLine() override;
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Opens the named device for exclusive reading and writing; the system's
    // reason when it cannot be opened (the line stays closed).
    std::optional<QString> open(const QString& name);
    void close();
    bool isOpen() const override { return port_.isOpen(); }
    QString portName() const { return port_.portName(); }

    // Applies the settings; what the port refuses leaves it as it was.
    void configure(const SerialLineSettings& settings);
    SerialLineSettings settings() const;

    // Called once when the device fails under an open line, with the system's reason.
    void setFailureHandler(std::function<void(const QString& reason)> handler) { onFailure_ = std::move(handler); }
    // True from a device failure until the line is opened again.
    bool lost() const override { return lost_; }

    TimedStream& stream() override { return stream_; }

    QIODevice& io() override { return port_; }
    // Discards whatever waits in the receive and transmit buffers.
    void discardInput() override;
    qint64 send(std::span<const std::uint8_t> bytes) override;
    void takeWaitingBytes() override;

private:
    void flushNow();
    void onError(QSerialPort::SerialPortError error);

    QSerialPort port_;
    TimedStream stream_ { *this };
    std::function<void(const QString&)> onFailure_;
    bool lost_ = false;
};
