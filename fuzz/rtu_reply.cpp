// SPDX-License-Identifier: GPL-3.0-or-later
// A serial reply as the current-data read meets it: the RTU checks, then
// CheckReply into the 90-byte destination of the 45 registers asked for.
#include "FuzzCheck.h"

#include "link/Crc16.h"
#include "link/ReplyCheck.h"
#include "link/RtuFrame.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {
constexpr std::size_t kReplyDataSize = 90;
constexpr std::size_t kRxFrameSize = 256;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size > kRxFrameSize) return 0; // no more ever lands in the receive buffer
    const std::span<const std::uint8_t> frame(data, size);
    const RtuReplyStatus status = CheckRtuReply(frame);

    if (size == 0) FUZZ_REQUIRE(status == RtuReplyStatus::NoAnswer);
    if (status != RtuReplyStatus::Ok) return 0;
    FUZZ_REQUIRE(size >= 3 && Crc16(frame) == 0);

    const std::span<const std::uint8_t> pdu = frame.subspan(1, size - 3);
    std::vector<std::uint8_t> replyData(kReplyDataSize, 0x5A);
    const ReplyVerdict verdict = CheckReply(pdu, replyData);
    FUZZ_REQUIRE(verdict.copied <= replyData.size());
    if (verdict.refused()) {
        FUZZ_REQUIRE(verdict.copied == 0);
        FUZZ_REQUIRE(std::all_of(replyData.begin(), replyData.end(), [](std::uint8_t b) { return b == 0x5A; }));
    } else if (!pdu.empty() && (pdu[0] == Modbus::ReadInputRegisters || pdu[0] == Modbus::ReadHoldingRegisters)) {
        FUZZ_REQUIRE(verdict.copied == kReplyDataSize); // the whole block is fresh, no stale tail
    }
    return 0;
}
