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

// Classifies a reply PDU (function code first).
//
// For a register read (function 3 or 4) `destination` must be exactly the data
// bytes the request asked for (2 per register): a reply whose byte count is 0,
// odd or other than destination.size(), or that carries fewer bytes than its
// count, is refused. An archive reply copies its 40 record bytes, so
// `destination` must hold at least 40. A refused reply leaves `destination` as
// it was; `copied` says how many bytes a good one wrote. No copy ever reads
// past the bytes received or writes past the destination.
ReplyVerdict CheckReply(std::span<const std::uint8_t> pdu, std::span<std::uint8_t> destination);

// The operator's text for a Modbus exception code.
QString ExceptionMessage(std::uint8_t code);
