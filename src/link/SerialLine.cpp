#include "link/SerialLine.h"

#include <QElapsedTimer>

#include <algorithm>

namespace {

// Our own wake-ups leave the loop with this code; any other means the whole
// application is quitting, and the wait must not be taken up again.
constexpr int kWoken = 1;

} // namespace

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

bool SerialLine::waitAtMost(QEventLoop& loop, QTimer& timer, int ms, bool& interrupted)
{
    QObject::connect(&port_, &QIODevice::aboutToClose, &loop, [&] {
        interrupted = true;
        loop.exit(kWoken);
    });
    timer.start(std::max(ms, 0));
    activeWaits_.push_back({ &loop, &interrupted });
    const int code = loop.exec();
    activeWaits_.pop_back();
    timer.stop();
    QObject::disconnect(&port_, &QIODevice::aboutToClose, &loop, nullptr);
    if (code != kWoken || !port_.isOpen()) interrupted = true;
    return !interrupted;
}

void SerialLine::abortWait()
{
    for (const ActiveWait& wait : activeWaits_) {
        *wait.interrupted = true;
        wait.loop->exit(kWoken);
    }
}

int SerialLine::write(const std::uint8_t* data, int length)
{
    bool interrupted = false;
    int handed = 0;
    if (port_.isOpen() && length > 0) {
        handed = static_cast<int>(std::max<qint64>(0, port_.write(reinterpret_cast<const char*>(data), length)));
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, [&] { loop.exit(kWoken); });
        QObject::connect(&port_, &QSerialPort::bytesWritten, &loop, [&] {
            if (port_.bytesToWrite() == 0) loop.exit(kWoken);
        });
        if (handed > 0 && port_.bytesToWrite() > 0)
            waitAtMost(loop, deadline, timeouts_.writeTotalFor(length), interrupted);
    }
    interrupted_ = interrupted;
    return handed;
}

int SerialLine::read(std::uint8_t* buffer, int length)
{
    bool interrupted = false;
    int received = 0;
    if (port_.isOpen() && length > 0) {
        QElapsedTimer sinceStart;
        sinceStart.start();
        QElapsedTimer sinceLastByte;

        QEventLoop loop;
        QTimer wake;
        wake.setSingleShot(true);
        QObject::connect(&wake, &QTimer::timeout, &loop, [&] { loop.exit(kWoken); });
        QObject::connect(&port_, &QIODevice::readyRead, &loop, [&] { loop.exit(kWoken); });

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
            if (remaining <= 0 || !waitAtMost(loop, wake, remaining, interrupted)) break;
        }
    }
    // Set last, so that after nested waits it speaks for this read.
    interrupted_ = interrupted;
    return received;
}
