// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/ModbusFunctions.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>

namespace sim {

class Instrument;

enum class ExceptionCode : std::uint8_t {
    IllegalFunction = 1,
    IllegalDataAddress = 2,
    IllegalDataValue = 3,
    DeviceFailure = 4,
    // A gateway's own answers: no path to the unit, or the unit did not answer.
    GatewayPathUnavailable = 0x0A,
    GatewayTargetFailedToRespond = 0x0B,
};

// The instrument's answer to one request PDU (function code first), the same for both
// transports. Every request that reaches it gets an answer: a malformed one (a length
// its function does not allow, a register count out of range) the exception reply
// "illegal data value". Silence is the transports' doing alone: a serial frame with a
// bad CRC, for another address or longer than 256 bytes never gets here.
QByteArray HandleRequest(Instrument& instrument, QByteArrayView requestPdu);

QByteArray ExceptionReply(std::uint8_t function, ExceptionCode code);

} // namespace sim
