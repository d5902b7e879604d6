// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/Task.h"

#include <cstdint>
#include <span>

// Why an exchange with the instrument did not bring a reply PDU.
enum class ExchangeError {
    None,
    NotConnected, // no line or socket is open
    Busy, // another exchange waits on the link; nothing was sent, no buffer touched
    NoAnswer, // serial: nothing (or only another device) answered within the time-outs
    CrcError, // serial: the frame failed its CRC or held no PDU
    Timeout, // TCP: no complete reply within the reply time-out
    WrongTransactionId, // TCP header checks, in their order
    WrongProtocolId,
    WrongUnitId,
    WrongLength,
    Interrupted, // the operator disconnected, the window closed or the reading was aborted
    LineLost, // the serial device or the TCP connection failed under the exchange
    BadRequest, // the request does not fit a frame (a fault of the caller)
};

// Which interface carries the exchanges: the serial line (RTU frames), Modbus
// TCP, or RTU frames through a TCP socket to a serial-to-Ethernet converter.
enum class LinkKind { Serial, Tcp, RtuOverTcp };

struct ExchangeResult {
    ExchangeError error = ExchangeError::NotConnected;
    // The reply PDU, function code first; valid until the next exchange.
    std::span<const std::uint8_t> pdu;

    bool ok() const { return error == ExchangeError::None; }
};

// One request/reply exchange with the instrument, whichever interface carries
// it, so that every operation on the instrument is written once. Each call is
// co_awaited; the event loop runs while it waits.
class Exchange {
public:
    virtual ~Exchange() = default;

    // Sends `requestPdu` (function code first) and waits for the reply PDU,
    // which the request calls for to be `expectedReplyPduLength` bytes long
    // (RTU framing waits for that many plus its own; an exception reply ends
    // as soon as it is whole). The request's bytes must live until the end.
    virtual Task<ExchangeResult> exchange(std::span<const std::uint8_t> requestPdu, int expectedReplyPduLength) = 0;

    // Waits what the instrument needs before an archive request on this
    // interface (the bus's pause of `delayMs`, none over Modbus TCP); false
    // when the wait was cut short.
    virtual Task<bool> paceArchiveRequest(int delayMs) = 0;

    // The interface the exchanges travel on now.
    virtual LinkKind kind() const = 0;
};
