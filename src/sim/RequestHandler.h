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
};

// The instrument's answer to one request PDU (function code first), the same for both
// transports. Malformed requests get an exception reply, never silence.
QByteArray HandleRequest(Instrument& instrument, QByteArrayView requestPdu);

QByteArray ExceptionReply(std::uint8_t function, ExceptionCode code);

} // namespace sim
