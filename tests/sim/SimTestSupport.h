// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/StillInstrument.h"

// Clients for the simulator's two transports, waiting on the event loop with short time-outs.

#include "link/Crc16.h"
#include "sim/BuiltInInstrument.h"
#include "sim/Scenario.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QTcpSocket>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace simtest {

inline QByteArray Hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

inline QByteArray WithCrc(QByteArray frame)
{
    const auto size = static_cast<std::size_t>(frame.size());
    frame.resize(frame.size() + 2);
    (void)AppendCrc16(std::span(reinterpret_cast<std::uint8_t*>(frame.data()), size + 2), size);
    return frame;
}

inline bool CrcIsRight(const QByteArray& frame)
{
    return frame.size() >= 4
        && Crc16(std::span(
               reinterpret_cast<const std::uint8_t*>(frame.constData()), static_cast<std::size_t>(frame.size())))
        == 0;
}

inline const QDateTime kStillTime(QDate(2024, 5, 14), QTime(10, 20, 30), Qt::UTC);

// The built-in instrument with its clock and data standing still, so replies can be compared.
inline sim::Scenario StillScenario()
{
    return StillBuiltInScenario(kStillTime);
}

// How long a test waits for something that should not come; kept short, since absence is all it shows.
inline constexpr int kQuietMs = 150;
inline constexpr int kReplyTimeoutMs = 2000;

class TcpClient {
public:
    bool connectTo(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(kReplyTimeoutMs);
    }

    // Sends and collects until `expected` bytes have come or the time is up.
    QByteArray exchange(const QByteArray& request, int expected, int timeoutMs = kReplyTimeoutMs)
    {
        received.clear();
        socket.write(request);
        return collect(expected, timeoutMs);
    }

    QByteArray collect(int expected, int timeoutMs = kReplyTimeoutMs)
    {
        (void)QTest::qWaitFor(
            [&] {
                received += socket.readAll();
                return received.size() >= expected;
            },
            timeoutMs);
        received += socket.readAll();
        return received;
    }

    QTcpSocket socket;
    QByteArray received;
};

// The client end of the simulator's pseudo-terminal, raw, as the program's serial port sees it.
class PtyClient {
public:
    explicit PtyClient(const QString& path)
    {
        fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) return;
        termios settings {};
        ::tcgetattr(fd, &settings);
        ::cfmakeraw(&settings);
        ::tcsetattr(fd, TCSANOW, &settings);
    }
    ~PtyClient()
    {
        if (fd >= 0) ::close(fd);
    }
    PtyClient(const PtyClient&) = delete;
    PtyClient& operator=(const PtyClient&) = delete;

    bool isOpen() const { return fd >= 0; }

    void write(const QByteArray& bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t count = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
            if (count > 0)
                done += count;
            else if (errno != EAGAIN && errno != EINTR)
                return;
        }
    }

    // Collects until `expected` bytes have come or the time is up; the event loop runs meanwhile,
    // which is where an in-process simulator does its work.
    QByteArray read(int expected, int timeoutMs = kReplyTimeoutMs)
    {
        QByteArray bytes;
        (void)QTest::qWaitFor(
            [&] {
                drainInto(bytes);
                return bytes.size() >= expected;
            },
            timeoutMs);
        drainInto(bytes);
        return bytes;
    }

    // Everything that arrives within `ms`: for showing that nothing (or nothing more) comes.
    QByteArray readFor(int ms)
    {
        QByteArray bytes;
        QElapsedTimer timer;
        timer.start();
        (void)QTest::qWaitFor(
            [&] {
                drainInto(bytes);
                return timer.elapsed() >= ms;
            },
            ms + 1000);
        drainInto(bytes);
        return bytes;
    }

    int fd = -1;

private:
    void drainInto(QByteArray& bytes)
    {
        char chunk[512];
        ssize_t count;
        while ((count = ::read(fd, chunk, sizeof chunk)) > 0)
            bytes.append(chunk, count);
    }
};

} // namespace simtest
