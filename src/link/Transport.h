// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/Exchange.h"
#include "link/Task.h"

#include <cstdint>
#include <span>

// One way of carrying request PDUs to the instrument and its reply PDUs back:
// RTU frames over a byte stream, or Modbus TCP. The link session holds the
// active one; each owns its framing and its waits.
class Transport {
public:
    virtual ~Transport() = default;

    virtual LinkKind kind() const = 0;
    virtual Task<ExchangeResult> exchange(std::span<const std::uint8_t> requestPdu, int expectedReplyPduLength) = 0;
    // Whether the instrument needs the configured pause before each archive
    // request on this transport (an RTU bus does; Modbus TCP does not).
    virtual bool pacesArchiveRequests() const = 0;
    // Ends the exchange under way as interrupted, whether it waits now or is
    // between two of its waits.
    virtual void abort() = 0;
    // Marks the exchange under way as interrupted without waking it: it ends
    // so at its next step. (An abort of several parts marks them all first, so
    // that nothing started by a woken operation is ended by mistake.)
    virtual void interrupt() = 0;
    // A new connection: nothing sent before can still be answered on it.
    virtual void restart() = 0;
    // Resumes now the waits an abort ended; only while the link is destroyed,
    // while everything the waiting operations may touch is whole.
    virtual void settleNow() = 0;
};
