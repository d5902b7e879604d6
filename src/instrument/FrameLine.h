// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/FrameDecoder.h"

#include <QString>

#include <cstdint>
#include <span>

// The texts of a decoded frame, for the traffic monitor, its saved journal and
// the command line's trace.

// Local time with milliseconds: "2026-12-15 14:03:27.512", and the clock part alone.
QString FrameTimeText(qint64 msecsSinceEpoch);
QString FrameClockText(qint64 msecsSinceEpoch);
// "→" sent, "←" received, "×" a request left unanswered.
QString FrameDirectionText(FrameDirection direction);
// "COM", "TCP", "RTU/TCP".
QString FrameLinkText(LinkKind link);
// The fault in a few words, "ошибка CRC", "исключение", ...; empty for none.
QString FrameFaultText(FrameFault fault);
// "01 04 10 00 00 2D": every byte, upper-case hex, one space between.
QString HexText(std::span<const std::uint8_t> bytes);

// One line: time, direction, interface, "!" when the frame is in error, the
// meaning, for a reply the time since its request, and after " | " the bytes:
//   2026-12-15 14:03:27.512 → COM       адрес 1, часовой архив, запись 123, CRC верна | 01 46 00 7B A0 2E
//   2026-12-15 14:03:27.574 ← COM     ! адрес 1, часовой архив, запись 123, ошибка CRC, ответ через 62 мс | 01 46 ...
//   2026-12-15 14:03:30.512 × COM     ! нет ответа за 3000 мс
QString FrameLine(const DecodedFrame& frame);
