// SPDX-License-Identifier: GPL-3.0-or-later
// CheckReply alone: the first input byte chooses the destination's size, the
// rest is the reply PDU.
#include "FuzzCheck.h"

#include "link/ModbusFunctions.h"
#include "link/ReplyCheck.h"

#include <algorithm>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1) return 0;
    const std::size_t destinationSize = data[0];
    const std::span<const std::uint8_t> pdu(data + 1, size - 1);

    // Exactly the asked size on the heap, so a copy one byte too long is a sanitizer report too.
    std::vector<std::uint8_t> destination(destinationSize, 0xA5);
    const ReplyVerdict verdict = CheckReply(pdu, destination);

    FUZZ_REQUIRE(verdict.copied <= destination.size());
    FUZZ_REQUIRE(verdict.copied <= pdu.size());
    if (verdict.refused()) {
        FUZZ_REQUIRE(verdict.problem != ReplyProblem::Exception || (pdu.size() >= 2 && verdict.exceptionCode == pdu[1]));
        FUZZ_REQUIRE(verdict.copied == 0);
        FUZZ_REQUIRE(std::all_of(destination.begin(), destination.end(), [](std::uint8_t b) { return b == 0xA5; }));
        return 0;
    }
    FUZZ_REQUIRE(!pdu.empty() && !(pdu[0] & Modbus::ExceptionFlag));
    switch (pdu[0]) {
    case Modbus::ReadHoldingRegisters:
    case Modbus::ReadInputRegisters:
        // Only a count that is even, non-zero and exactly what was asked is taken.
        FUZZ_REQUIRE(pdu.size() >= 2 && pdu[1] != 0 && pdu[1] % 2 == 0);
        FUZZ_REQUIRE(verdict.copied == pdu[1] && verdict.copied == destination.size());
        FUZZ_REQUIRE(std::equal(destination.begin(), destination.end(), pdu.begin() + 2));
        break;
    case Modbus::WriteMultipleRegisters:
        FUZZ_REQUIRE(verdict.copied == 0);
        break;
    case Modbus::ReadHourlyRecord:
    case Modbus::ReadDailyRecord:
    case Modbus::ReadMonthlyRecord:
        FUZZ_REQUIRE(verdict.copied == 40 && pdu.size() >= 43);
        FUZZ_REQUIRE(std::equal(destination.begin(), destination.begin() + 40, pdu.begin() + 3));
        FUZZ_REQUIRE(
            std::all_of(destination.begin() + 40, destination.end(), [](std::uint8_t b) { return b == 0xA5; }));
        break;
    default:
        FUZZ_REQUIRE(!"an unknown function was accepted");
    }
    return 0;
}
