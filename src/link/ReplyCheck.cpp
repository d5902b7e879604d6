// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/ReplyCheck.h"

#include "link/RtuFrame.h"

#include <algorithm>

namespace {

constexpr std::size_t kArchiveRecordSize = 40;
constexpr std::size_t kArchiveRecordOffset = 3;
// An archive record starts at PDU offset 3, so an archive reply needs at least 3 + 40 = 43 bytes.
constexpr std::size_t kArchiveMinimumPdu = kArchiveRecordOffset + kArchiveRecordSize;

ReplyVerdict wrongLength()
{
    return { ReplyProblem::WrongLength };
}

} // namespace

ReplyVerdict CheckReply(std::span<const std::uint8_t> pdu, std::span<std::uint8_t> destination)
{
    if (pdu.empty()) return wrongLength();
    const std::uint8_t function = pdu[0];

    // An exception answer to any function is caught here before the switch, so it never reaches a
    // register-read or archive case.
    if (function & Modbus::ExceptionFlag) {
        if (pdu.size() < 2) return wrongLength();
        return { ReplyProblem::Exception, pdu[1] };
    }

    switch (function) {
    case Modbus::ReadHoldingRegisters:
    case Modbus::ReadInputRegisters: {
        if (pdu.size() < 2) return wrongLength();
        // For a read of 3 registers the destination holds 6 bytes: a PDU of function, count 6 and
        // six data bytes passes, because 6 is even, matches the destination and equals pdu.size()
        // - 2.
        const std::size_t byteCount = pdu[1];
        // The destination is exactly what the request asked for; any other count
        // would leave stale bytes to be decoded as fresh ones.
        if (byteCount == 0 || byteCount % 2 != 0 || byteCount != destination.size() || byteCount > pdu.size() - 2)
            return wrongLength();
        std::copy_n(pdu.begin() + 2, byteCount, destination.begin());
        return { ReplyProblem::None, 0, byteCount };
    }
    case Modbus::WriteMultipleRegisters:
        // The echoed address and register count of a write reply are not compared; nothing is
        // copied, so copied stays 0.
        return {};
    case Modbus::ReadHourlyRecord:
    case Modbus::ReadDailyRecord:
    case Modbus::ReadMonthlyRecord:
        // Bytes past the 40-byte record are ignored, and a destination larger than 40 keeps its
        // tail unchanged.
        if (pdu.size() < kArchiveMinimumPdu || destination.size() < kArchiveRecordSize) return wrongLength();
        std::copy_n(pdu.begin() + kArchiveRecordOffset, kArchiveRecordSize, destination.begin());
        return { ReplyProblem::None, 0, kArchiveRecordSize };
    default:
        return { ReplyProblem::UnknownFunction };
    }
}
