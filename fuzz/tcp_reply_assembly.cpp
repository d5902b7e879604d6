// SPDX-License-Identifier: GPL-3.0-or-later
// The Modbus TCP reply assembly the link session runs: late frames dropped by
// identifier, segments collected, the header judged. Input: the identifier
// sent (2 bytes, low first), how many earlier requests went unanswered (1 byte,
// each the one before), then the bytes received, cut into segments wherever a
// 0xFE byte stands (the marker itself is dropped).
#include "FuzzCheck.h"

#include "link/TcpReplyAssembler.h"

#include <algorithm>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) return 0;
    const auto transactionId = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    const int unanswered = data[2] % 20;
    TcpReplyAssembler assembler;
    for (int i = unanswered; i >= 1; --i)
        assembler.begin(static_cast<std::uint16_t>(transactionId - i), kDirectTcpUnitId, 256);
    assembler.begin(transactionId, kDirectTcpUnitId, 256);

    std::vector<std::uint8_t> taken; // every byte handed over, to judge the outcome against
    TcpReplyStatus status = TcpReplyStatus::Incomplete;
    std::size_t start = 3;
    for (std::size_t i = 3; i <= size && status == TcpReplyStatus::Incomplete; ++i) {
        if (i < size && data[i] != 0xFE) continue;
        const std::span<const std::uint8_t> segment(data + start, i - start);
        status = assembler.take(segment);
        FUZZ_REQUIRE(assembler.received() <= TcpReplyAssembler::kCapacity);
        taken.insert(taken.end(), segment.begin(), segment.end());
        start = i + 1;
    }

    if (status != TcpReplyStatus::Ok) {
        FUZZ_REQUIRE(assembler.pdu().empty());
        return 0;
    }
    // A reply taken: it names this exchange, fits the caller, and is a run of what came.
    // (A header with no PDU behind it passes here; the reply check refuses it.)
    const std::span<const std::uint8_t> frame = assembler.frame();
    FUZZ_REQUIRE(frame.size() >= 7);
    FUZZ_REQUIRE((frame[0] | frame[1] << 8) == transactionId);
    FUZZ_REQUIRE(frame[2] == 0 && frame[3] == 0 && frame[6] == kDirectTcpUnitId);
    FUZZ_REQUIRE(assembler.pdu().size() == frame.size() - 7 && assembler.pdu().size() <= 256);
    FUZZ_REQUIRE(frame.size() <= taken.size());
    FUZZ_REQUIRE(std::search(taken.begin(), taken.end(), frame.begin(), frame.end()) != taken.end());
    FUZZ_REQUIRE(CheckTcpReply(frame, transactionId, kDirectTcpUnitId, 256) == TcpReplyStatus::Ok);
    return 0;
}
