// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>

// Why a reply PDU that passed the transport's own checks was refused.
enum class ReplyProblem {
    None,
    Exception, // the instrument answered with a Modbus exception (its code beside)
    WrongLength, // fewer or other bytes than the request called for
    UnknownFunction, // a function code the instrument never answers with
    OtherFunction, // a known function, but not the one asked for
};

// The verdict on a reply PDU.
struct ReplyVerdict {
    ReplyProblem problem = ReplyProblem::None;
    std::uint8_t exceptionCode = 0; // for Exception
    std::size_t copied = 0; // bytes copied into the destination

    bool refused() const { return problem != ReplyProblem::None; }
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
