// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/LinkSession.h"
#include "link/SerialTimeouts.h"

#include <QString>

#include <cstdint>
#include <optional>

// Line settings as the port takes them, mapped from the stored indexes.
// Indexes outside their lists fall back to 8 data bits, no parity, 1 stop bit.
SerialLineSettings MapSerialSettings(
    std::int32_t baudrate, std::int32_t bits, std::int32_t parity, std::int32_t stopBits);

// Opens the named port exclusively; the line stays closed when it cannot be
// opened, and the system's reason comes back.
std::optional<QString> OpenSerialPort(LinkSession& link, const QString& portName);
// Applies the line settings; failures leave the port as it was and are not reported.
void ConfigureSerialPort(
    LinkSession& link, std::int32_t baudrate, std::int32_t bits, std::int32_t parity, std::int32_t stopBits);
void SetSerialTimeouts(LinkSession& link, const SerialTimeouts& timeouts = kStandardSerialTimeouts);
