// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/SerialTimeouts.h"

// Every time-out and pause of the link in one place, so tests can shorten them.
struct LinkTiming {
    SerialTimeouts serial = kStandardSerialTimeouts;
    int tcpReplyTimeoutMs = 3000;
    int tcpConnectTimeoutMs = 10000; // a connection attempt never hangs in "connecting"
    int modemHangupPauseMs = 1000; // the silence around "+++" before the modem listens
    // RTU frames through a TCP socket: the silence after a byte that ends a
    // reply of unknown length. The reply itself is awaited as long as over Modbus TCP.
    int networkRtuIntervalMs = 500;

    // The waits of RTU frames over a network: no character times from a baud rate.
    SerialTimeouts networkRtu() const
    {
        SerialTimeouts timeouts;
        timeouts.readIntervalMs = networkRtuIntervalMs;
        timeouts.readTotalPerByteMs = 0;
        timeouts.readTotalConstantMs = tcpReplyTimeoutMs;
        timeouts.writeTotalPerByteMs = 0;
        timeouts.writeTotalConstantMs = tcpReplyTimeoutMs;
        return timeouts;
    }
};
