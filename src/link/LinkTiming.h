#pragma once

#include "link/SerialTimeouts.h"

// Every time-out and pause of the link in one place, so tests can shorten them.
struct LinkTiming {
    SerialTimeouts serial = kStandardSerialTimeouts;
    int tcpReplyTimeoutMs = 3000;
    int tcpConnectTimeoutMs = 10000; // a connection attempt never hangs in "connecting"
    int modemHangupPauseMs = 1000; // the silence around "+++" before the modem listens
};
