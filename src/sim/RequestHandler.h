#pragma once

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

namespace function {
inline constexpr std::uint8_t kReadHolding = 3;
inline constexpr std::uint8_t kReadInput = 4;
inline constexpr std::uint8_t kWriteMultiple = 16;
inline constexpr std::uint8_t kHourlyRecord = 70;
inline constexpr std::uint8_t kDailyRecord = 71;
inline constexpr std::uint8_t kMonthlyRecord = 72;
} // namespace function

// The instrument's answer to one request PDU (function code first), the same for both
// transports. Malformed requests get an exception reply, never silence.
QByteArray HandleRequest(Instrument& instrument, QByteArrayView requestPdu);

QByteArray ExceptionReply(std::uint8_t function, ExceptionCode code);

} // namespace sim
