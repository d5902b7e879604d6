// SPDX-License-Identifier: GPL-3.0-or-later
#include "BareLoops.h"

#include "link/Crc16.h"

#include <QTcpSocket>

#include <array>
#include <cstdint>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// The function code placed in every bare request frame, for TCP and serial alike.
constexpr std::uint8_t kHourlyFunction = 70;
constexpr int kTcpReplyLength = 7 + 43; // MBAP header with the unit, then the PDU
// The length of a whole serial reply, its two check bytes included.
constexpr int kSerialReplyLength = 46;
// Used for the TCP connect and for each wait for reply bytes, on both transports.
constexpr int kReplyTimeoutMs = 3000;

} // namespace

void TraceMark(const QString& what)
{
    // Writing to descriptor -1 fails at once, but a system call tracer still records the call with
    // the text as its argument; the message appears only if such a write ever succeeded.
    const QByteArray text = what.toLatin1();
    if (::write(-1, text.constData(), static_cast<std::size_t>(text.size())) >= 0)
        std::fprintf(stderr, "a trace mark went to a file\n");
}

BenchSample BareTcpLoop(quint16 port, int records, int& failures)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    // Without a connection every record counts as failed and the sample is zero, which PrintRow
    // shows as a ratio of 0.
    if (!socket.waitForConnected(kReplyTimeoutMs)) {
        failures = records;
        return {};
    }
    // Turns off Nagle's algorithm so each 10-byte request leaves at once instead of waiting to be
    // coalesced.
    socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    failures = 0;
    TraceMark(QStringLiteral("mirat-bench begin tcp bare"));
    const BenchClock clock;
    for (int index = 0; index < records; ++index) {
        // The request is a Modbus TCP header (transaction id index+1, protocol 0, length 4, unit
        // 0xFF), then the function and the big-endian record index; index 999 gives id 0x03E8 and
        // index bytes 0x03 0xE7.
        const auto id = static_cast<std::uint16_t>(index + 1);
        const std::array<char, 10> request { char(id >> 8), char(id & 0xFF), 0, 0, 0, 4, char(0xFF),
            char(kHourlyFunction), char(index >> 8), char(index & 0xFF) };
        socket.write(request.data(), request.size());
        socket.flush();
        // Waits until a whole reply is buffered or one wait times out; in that case the read comes
        // up short and counts as a failure.
        while (socket.bytesAvailable() < kTcpReplyLength && socket.waitForReadyRead(kReplyTimeoutMs)) { }
        if (socket.read(kTcpReplyLength).size() != kTcpReplyLength) ++failures;
    }
    const BenchSample sample = clock.elapsed();
    TraceMark(QStringLiteral("mirat-bench end tcp bare %1").arg(records));
    return sample;
}

BenchSample BareSerialLoop(const QString& ptyPath, int records, int& failures)
{
    // O_NOCTTY keeps the pseudo-terminal from becoming this process's controlling terminal.
    const int fd = ::open(ptyPath.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0) {
        failures = records;
        return {};
    }
    termios raw {};
    tcgetattr(fd, &raw);
    // Raw mode turns off echo and line processing, so binary frame bytes pass through unchanged.
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
    failures = 0;
    TraceMark(QStringLiteral("mirat-bench begin pty bare"));
    const BenchClock clock;
    for (int index = 0; index < records; ++index) {
        // Address 1, the function and the big-endian record index fill the first four bytes; the
        // last two are left for the check bytes.
        std::array<std::uint8_t, 6> frame { 1, kHourlyFunction, std::uint8_t(index >> 8), std::uint8_t(index & 0xFF) };
        if (!AppendCrc16(frame, 4)) ++failures;
        // What came before the request answers no request of ours: the line's transaction discards it too.
        ::tcflush(fd, TCIOFLUSH);
        if (::write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
            ++failures;
            continue;
        }
        std::array<std::uint8_t, kSerialReplyLength> reply {};
        int got = 0;
        pollfd wait { fd, POLLIN, 0 };
        // Reads until all 46 bytes have arrived, a poll times out or fails, or a read returns
        // nothing.
        while (got<kSerialReplyLength&& ::poll(&wait, 1, kReplyTimeoutMs)> 0) {
            const ssize_t n = ::read(fd, reply.data() + got, reply.size() - static_cast<std::size_t>(got));
            if (n <= 0) break;
            got += static_cast<int>(n);
        }
        // A whole reply passes only when the CRC over all 46 bytes, its own check bytes included,
        // comes out zero.
        if (got != kSerialReplyLength || Crc16(reply) != 0) ++failures;
    }
    const BenchSample sample = clock.elapsed();
    TraceMark(QStringLiteral("mirat-bench end pty bare %1").arg(records));
    ::close(fd);
    return sample;
}
