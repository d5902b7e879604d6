#pragma once

#include "link/SerialLine.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <span>

// Shows a progress text in status panel 2.
using ProgressText = std::function<void(const QString&)>;

// One exchange over the serial line: discard stale bytes, send the finished
// frame, read up to reply.size() bytes under the line's time-outs. Returns the
// number of bytes read; 0 at once when the port is not open. The waits belong
// to `ticket`: once it expires (an abort, a disconnect) nothing more is waited for.
int SerialTransaction(SerialLine& port, std::span<const std::uint8_t> request, std::span<std::uint8_t> reply,
    const ProgressText& progress, LinkWaits::Ticket ticket);
