// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/StraightWrite.h"

#include <QtGlobal>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif

std::size_t WriteStraight(int descriptor, DescriptorKind kind, std::span<const std::uint8_t> bytes)
{
#ifndef Q_OS_UNIX
    // Elsewhere the device's queue carries every byte.
    (void)descriptor;
    (void)kind;
    (void)bytes;
    return 0;
#else
    // The loop keeps writing until every byte is taken or the descriptor stops accepting more.
    if (descriptor < 0) return 0;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const std::uint8_t* from = bytes.data() + written;
        const std::size_t count = bytes.size() - written;
        // Sockets use send with MSG_NOSIGNAL, so a closed peer gives an error instead of SIGPIPE;
        // terminals take a plain write.
        const ssize_t n = kind == DescriptorKind::Socket ? ::send(descriptor, from, count, MSG_NOSIGNAL)
                                                         : ::write(descriptor, from, count);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        // A call interrupted by a signal is retried rather than ending the straight write.
        if (n < 0 && errno == EINTR) continue;
        break; // full (EAGAIN) or failed: the device's own write takes it from here
    }
    return written;
#endif
}

qint64 SendOrQueue(QIODevice& device, int descriptor, DescriptorKind kind, std::span<const std::uint8_t> bytes)
{
    // Bytes go straight only when the device's own queue is empty; otherwise they would overtake
    // the bytes already queued.
    const std::size_t straight = device.bytesToWrite() == 0 ? WriteStraight(descriptor, kind, bytes) : 0;
    if (straight == bytes.size()) return static_cast<qint64>(straight);
    const std::span<const std::uint8_t> rest = bytes.subspan(straight);
    const qint64 queued = device.write(reinterpret_cast<const char*>(rest.data()), static_cast<qint64>(rest.size()));
    // If the queue refuses the rest but some bytes already went straight, that partial count is
    // returned rather than -1.
    if (queued < 0) return straight > 0 ? static_cast<qint64>(straight) : -1;
    return static_cast<qint64>(straight) + queued;
}
