// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/SerialLine.h"

#include "link/StraightWrite.h"

namespace {

// Errors that mean the device is gone or unusable; a time-out or a refused
// setting is not a failure of the line.
bool deviceFailed(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
    case QSerialPort::PermissionError:
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::UnknownError:
        return true;
    default:
        return false;
    }
}

} // namespace

SerialLine::SerialLine()
{
    QObject::connect(
        &port_, &QSerialPort::errorOccurred, &stream_, [this](QSerialPort::SerialPortError e) { onError(e); });
}

SerialLine::~SerialLine()
{
    // Nobody may hear of a close while the line goes away.
    port_.disconnect();
    stream_.abort();
    port_.close();
}

std::optional<QString> SerialLine::open(const QString& name)
{
    close();
    port_.setPortName(name);
    if (!port_.open(QIODevice::ReadWrite)) {
        const QString reason = port_.errorString();
        port_.clearError();
        return reason;
    }
    lost_ = false;
    return std::nullopt;
}

void SerialLine::close()
{
    if (port_.isOpen()) port_.close();
}

void SerialLine::configure(const SerialLineSettings& settings)
{
    if (!port_.isOpen()) return;
    port_.setBaudRate(settings.baudRate);
    port_.setDataBits(settings.dataBits);
    port_.setParity(settings.parity);
    QSerialPort::StopBits stopBits = settings.stopBits;
#ifndef Q_OS_WIN
    // Serial drivers outside Windows know no 1.5 stop bits (the port would
    // quietly send one); two are the closest a receiver expecting 1.5 accepts.
    if (stopBits == QSerialPort::OneAndHalfStop) stopBits = QSerialPort::TwoStop;
#endif
    port_.setStopBits(stopBits);
    port_.clearError();
}

SerialLineSettings SerialLine::settings() const
{
    return { port_.baudRate(), port_.dataBits(), port_.parity(), port_.stopBits() };
}

void SerialLine::onError(QSerialPort::SerialPortError error)
{
    if (!port_.isOpen() || lost_ || !deviceFailed(error)) return;
    lost_ = true;
    const QString reason = port_.errorString();
    // The read notifier would fire again and again on a dead device; closing
    // stops it, and ends any wait on the line.
    port_.close();
    port_.clearError();
    if (onFailure_) onFailure_(reason);
}

void SerialLine::discardInput()
{
    if (port_.isOpen()) port_.clear(QSerialPort::AllDirections);
}

qint64 SerialLine::send(std::span<const std::uint8_t> bytes)
{
    if (!port_.isOpen()) return -1;
    const qint64 handed = SendOrQueue(port_, port_.handle(), DescriptorKind::Terminal, bytes);
    if (port_.bytesToWrite() > 0) flushNow();
    return handed;
}

void SerialLine::flushNow()
{
    if (!port_.isOpen()) return;
    // The first flush hands the bytes to the driver; the second hears they
    // went and stops watching the line for room, so no wake-up follows.
    port_.flush();
    port_.flush();
}

void SerialLine::takeWaitingBytes()
{
    if (!port_.isOpen()) return;
    // A look that does not wait: the port calls finding nothing a time-out, which is no failure of the line.
    if (!port_.waitForReadyRead(0) && port_.error() == QSerialPort::TimeoutError) port_.clearError();
}
