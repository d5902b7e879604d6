// SPDX-License-Identifier: GPL-3.0-or-later
// The Modbus TCP reply header check. Input: the identifier sent (2 bytes, low
// first), the capacity the caller offers (1 byte), then the bytes received.
#include "FuzzCheck.h"

#include "link/TcpFrame.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3) return 0;
    const auto transactionId = static_cast<std::uint16_t>(data[0] | data[1] << 8);
    const std::size_t capacity = data[2];
    const std::span<const std::uint8_t> received(data + 3, size - 3);

    const TcpReplyStatus status = CheckTcpReply(received, transactionId, kDirectTcpUnitId, capacity);
    if (received.size() < 7) FUZZ_REQUIRE(status == TcpReplyStatus::Incomplete);
    if (status != TcpReplyStatus::Ok) return 0;

    // A reply taken whole: its header names our exchange and its length is exactly what came.
    const std::size_t lengthField = static_cast<std::size_t>(received[4] << 8 | received[5]);
    FUZZ_REQUIRE((received[0] | received[1] << 8) == transactionId);
    FUZZ_REQUIRE(received[2] == 0 && received[3] == 0 && received[6] == kDirectTcpUnitId);
    FUZZ_REQUIRE(lengthField >= 1 && lengthField - 1 <= capacity);
    FUZZ_REQUIRE(received.size() == 6 + lengthField);
    // Each shorter piece of the same reply still owes bytes, never counts as wrong.
    for (std::size_t cut = 0; cut < received.size(); ++cut)
        FUZZ_REQUIRE(CheckTcpReply(received.first(cut), transactionId, kDirectTcpUnitId, capacity) == TcpReplyStatus::Incomplete);
    return 0;
}
