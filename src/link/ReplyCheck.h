#pragma once

#include <QString>

#include <cstdint>
#include <span>

// The verdict on a reply PDU that passed the transport's own checks.
struct ReplyVerdict {
    bool refused = false;
    QString message; // what the operator is shown when refused
    std::size_t copied = 0; // bytes copied into the destination
};

// Classifies a reply PDU (function code first). A good register reply has its
// data copied into `destination`, a good archive reply its 40 record bytes; a
// refused reply leaves `destination` as it was. No copy ever reads past the
// bytes received or writes past the destination.
ReplyVerdict CheckReply(std::span<const std::uint8_t> pdu, std::span<std::uint8_t> destination);

// The operator's text for a Modbus exception code.
QString ExceptionMessage(std::uint8_t code);
