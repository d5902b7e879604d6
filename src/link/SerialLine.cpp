#include "link/SerialLine.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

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
    : ownWaits_(std::make_unique<LinkWaits>())
    , waits_(ownWaits_.get())
{
    QObject::connect(&port_, &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError e) { onError(e); });
}

SerialLine::SerialLine(LinkWaits& waits)
    : waits_(&waits)
{
    QObject::connect(&port_, &QSerialPort::errorOccurred, [this](QSerialPort::SerialPortError e) { onError(e); });
}

SerialLine::~SerialLine()
{
    // Nobody may hear of a close while the line goes away.
    port_.disconnect();
    port_.close();
}

bool SerialLine::open(const QString& name)
{
    close();
    port_.setPortName(name);
    if (!port_.open(QIODevice::ReadWrite)) {
        port_.clearError();
        return false;
    }
    lost_ = false;
    return true;
}

void SerialLine::close()
{
    if (port_.isOpen()) port_.close();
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

void SerialLine::purge()
{
    if (!port_.isOpen()) return;
    port_.clear(QSerialPort::AllDirections);
}

int SerialLine::write(const std::uint8_t* data, int length)
{
    return write(data, length, waits_->ticket());
}

int SerialLine::write(const std::uint8_t* data, int length, LinkWaits::Ticket ticket)
{
    interrupted_ = false;
    if (!port_.isOpen() || length <= 0) return 0;
    const int handed = static_cast<int>(std::max<qint64>(0, port_.write(reinterpret_cast<const char*>(data), length)));
    // Hands the bytes to the driver now, without blocking: most requests then
    // need no wait (and no trip through the event loop) before the reply is read.
    if (handed > 0) port_.flush();
    if (handed > 0 && port_.isOpen() && port_.bytesToWrite() > 0) {
        const LinkWaits::End end = waits_->wait(ticket, timeouts_.writeTotalFor(length), [this](QEventLoop& loop) {
            QObject::connect(&port_, &QSerialPort::bytesWritten, &loop, [this, &loop] {
                if (port_.bytesToWrite() == 0) LinkWaits::Wake(loop);
            });
            QObject::connect(&port_, &QIODevice::aboutToClose, &loop, [&loop] { LinkWaits::Wake(loop); });
        });
        if (end == LinkWaits::End::Aborted) interrupted_ = true;
    }
    if (!port_.isOpen() || waits_->expired(ticket)) interrupted_ = true;
    return handed;
}

int SerialLine::read(std::uint8_t* buffer, int length)
{
    return read(buffer, length, waits_->ticket());
}

int SerialLine::read(std::uint8_t* buffer, int length, LinkWaits::Ticket ticket)
{
    bool interrupted = false;
    int received = 0;
    if (port_.isOpen() && length > 0) {
        QElapsedTimer sinceStart;
        sinceStart.start();
        QElapsedTimer sinceLastByte;
        const int total = timeouts_.readTotalFor(length);
        for (;;) {
            const qint64 got = port_.read(reinterpret_cast<char*>(buffer) + received, length - received);
            if (got > 0) {
                received += static_cast<int>(got);
                sinceLastByte.start();
            }
            if (received >= length) break;

            int remaining = total - static_cast<int>(sinceStart.elapsed());
            if (sinceLastByte.isValid())
                remaining = std::min(remaining, timeouts_.readIntervalMs - static_cast<int>(sinceLastByte.elapsed()));
            if (remaining <= 0) break;
            const LinkWaits::End end = waits_->wait(ticket, remaining, [this](QEventLoop& loop) {
                QObject::connect(&port_, &QIODevice::readyRead, &loop, [&loop] { LinkWaits::Wake(loop); });
                QObject::connect(&port_, &QIODevice::aboutToClose, &loop, [&loop] { LinkWaits::Wake(loop); });
            });
            if (end == LinkWaits::End::Aborted || !port_.isOpen()) {
                interrupted = true;
                break;
            }
        }
    } else if (!port_.isOpen()) {
        interrupted = lost_;
    }
    // Set last, so that after nested reads it speaks for this one.
    interrupted_ = interrupted;
    return received;
}
