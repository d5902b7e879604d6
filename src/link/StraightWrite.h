// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIODevice>

#include <cstddef>
#include <cstdint>
#include <span>

// What kind of descriptor a write goes to: a socket must not raise SIGPIPE
// when its peer has gone (the socket reports that itself).
enum class DescriptorKind { Terminal, Socket };

// Writes `bytes` straight to a non-blocking descriptor, bypassing the device's
// queue: queuing would switch its write notifier on and off, and each switch
// wakes a GLib event loop with a write of its own. Returns how many bytes the
// system took; the caller queues the rest on the device, which also meets and
// reports any failure as it always has.
std::size_t WriteStraight(int descriptor, DescriptorKind kind, std::span<const std::uint8_t> bytes);

// Writes `bytes` straight to `descriptor` when nothing waits queued on `device`
// before them, and queues on `device` whatever the system did not take. The
// count written or queued; -1 when the device refused them. The caller
// flushes the device when bytes are queued.
qint64 SendOrQueue(QIODevice& device, int descriptor, DescriptorKind kind, std::span<const std::uint8_t> bytes);
