#include "link/SerialLine.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace {

// Our own wake-ups leave the loop with this code; any other means the whole
// application is quitting, and the wait must not be taken up again.
constexpr int kWoken = 1;

} // namespace

bool SerialLine::waitAtMost(QEventLoop& loop, QTimer& timer, int ms)
{
    timer.start(std::max(ms, 0));
    activeWait_ = &loop;
    const int code = loop.exec();
    activeWait_ = nullptr;
    timer.stop();
    if (code != kWoken) interrupted_ = true;
    return !interrupted_;
}

void SerialLine::abortWait()
{
    interrupted_ = true;
    if (activeWait_) activeWait_->exit(kWoken);
}

SerialLine::SerialLine() = default;

bool SerialLine::open(const QString& name)
{
    close();
    port_.setPortName(name);
    if (!port_.open(QIODevice::ReadWrite)) {
        port_.clearError();
        return false;
    }
    return true;
}

void SerialLine::close()
{
    if (port_.isOpen()) port_.close();
}

void SerialLine::purge()
{
    if (!port_.isOpen()) return;
    port_.clear(QSerialPort::AllDirections);
}

int SerialLine::write(const std::uint8_t* data, int length)
{
    interrupted_ = false;
    if (!port_.isOpen() || length <= 0) return 0;
    const qint64 handed = port_.write(reinterpret_cast<const char*>(data), length);
    if (handed <= 0) return 0;

    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { loop.exit(kWoken); });
    QObject::connect(&port_, &QSerialPort::bytesWritten, &loop, [&] {
        if (port_.bytesToWrite() == 0) loop.exit(kWoken);
    });
    QObject::connect(&port_, &QIODevice::aboutToClose, &loop, [&] {
        interrupted_ = true;
        loop.exit(kWoken);
    });
    if (port_.bytesToWrite() > 0) waitAtMost(loop, deadline, timeouts_.writeTotalFor(length));
    return static_cast<int>(handed);
}

int SerialLine::read(std::uint8_t* buffer, int length)
{
    interrupted_ = false;
    if (!port_.isOpen() || length <= 0) return 0;

    int received = 0;
    QElapsedTimer sinceStart;
    sinceStart.start();
    QElapsedTimer sinceLastByte;

    QEventLoop loop;
    QTimer wake;
    wake.setSingleShot(true);
    QObject::connect(&wake, &QTimer::timeout, &loop, [&] { loop.exit(kWoken); });
    QObject::connect(&port_, &QIODevice::readyRead, &loop, [&] { loop.exit(kWoken); });
    QObject::connect(&port_, &QIODevice::aboutToClose, &loop, [&] {
        interrupted_ = true;
        loop.exit(kWoken);
    });

    const int total = timeouts_.readTotalFor(length);
    for (;;) {
        const qint64 got = port_.read(reinterpret_cast<char*>(buffer) + received, length - received);
        if (got > 0) {
            received += static_cast<int>(got);
            sinceLastByte.start();
        }
        if (received >= length || interrupted_ || !port_.isOpen()) break;

        int remaining = total - static_cast<int>(sinceStart.elapsed());
        if (sinceLastByte.isValid())
            remaining = std::min(remaining, timeouts_.readIntervalMs - static_cast<int>(sinceLastByte.elapsed()));
        if (remaining <= 0 || !waitAtMost(loop, wake, remaining)) break;
    }
    return received;
}
