// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/ReplyCheck.h"
#include "common/Hex.h"

#include <QString>

#include <gtest/gtest.h>

#include <array>

namespace {

// Fill value for the whole destination before each call; any byte still holding it afterwards was
// not written by CheckReply.
constexpr std::uint8_t kUntouched = 0xEE;

// Holds the result of one call: the verdict, and all 90 destination bytes as they stood
// afterwards, including those beyond the span handed over, so a write past the span would also
// show.
struct Outcome {
    ReplyVerdict verdict;
    std::array<std::uint8_t, 90> destination;
};

// Prefills all 90 bytes, parses the hex PDU and gives CheckReply a span over only the first
// destinationSize bytes. A size above 90 would reach past the array, so every caller keeps to 90
// or less.
Outcome check(const char* pduHex, std::size_t destinationSize = 90)
{
    Outcome out;
    out.destination.fill(kUntouched);
    const auto pdu = Bytes(pduHex);
    out.verdict = CheckReply(pdu, std::span(out.destination.data(), destinationSize));
    return out;
}

// Checks the whole array, not just the span, so the refusal tests show that a rejected reply
// leaves every byte as it was.
bool untouched(const Outcome& o)
{
    return std::all_of(o.destination.begin(), o.destination.end(), [](std::uint8_t b) { return b == kUntouched; });
}

TEST(CheckReply, ExceptionRepliesAreRefusedWithTheirCode)
{
    struct Case {
        const char* pdu;
        std::uint8_t code;
    };
    // In each case the second byte is the code expected back unchanged, including 0 and 0xFF at
    // the two ends of the byte range.
    const Case cases[] = { { "84 01", 1 }, { "83 03", 3 }, { "90 04", 4 }, { "C6 06", 6 }, { "84 0B", 0x0B },
        { "84 00", 0 }, { "84 FF", 0xFF } };
    for (const Case& c : cases) {
        const Outcome o = check(c.pdu);
        EXPECT_EQ(o.verdict.problem, ReplyProblem::Exception) << c.pdu;
        EXPECT_EQ(o.verdict.exceptionCode, c.code) << c.pdu;
        EXPECT_TRUE(untouched(o)) << c.pdu;
    }
}

TEST(CheckReply, RegisterReadsCopyTheirDataWhateverFunctionWasAsked)
{
    // A function-3 reply is taken as readily as a function-4 one.
    for (const char* pdu : { "04 04 01 02 03 04", "03 04 01 02 03 04" }) {
        // Destination size 4 equals the byte count each PDU carries. The fifth byte read back lies
        // outside the span and must keep the fill value.
        const Outcome o = check(pdu, 4);
        EXPECT_FALSE(o.verdict.refused()) << pdu;
        EXPECT_EQ(o.verdict.copied, 4u) << pdu;
        EXPECT_EQ(HexOf(Raw({ o.destination.begin(), o.destination.begin() + 5 })), "01 02 03 04 EE") << pdu;
    }
}

TEST(CheckReply, TheCurrentDataBlockFillsTheWholeNinetyBytes)
{
    // The count 5A is 90, matched by 90 data bytes 00 to 59 hex appended below, so destination[i]
    // ends up equal to i.
    std::string pdu = "04 5A";
    for (int i = 0; i < 90; ++i)
        pdu += QStringLiteral(" %1").arg(i, 2, 16, QLatin1Char('0')).toStdString();
    const Outcome o = check(pdu.c_str(), 90);
    EXPECT_FALSE(o.verdict.refused());
    EXPECT_EQ(o.verdict.copied, 90u);
    EXPECT_EQ(o.destination[0], 0);
    EXPECT_EQ(o.destination[89], 89);
}

TEST(CheckReply, WriteReplyIsAcceptedAndCopiesNothing)
{
    // A reply of this shape is accepted, but it carries no data for the destination, so copied
    // stays 0.
    const Outcome o = check("10 00 0F 00 17");
    EXPECT_FALSE(o.verdict.refused());
    EXPECT_EQ(o.verdict.copied, 0u);
    EXPECT_TRUE(untouched(o));
}

TEST(CheckReply, ArchiveReplyNeedsFortyThreeBytes)
{
    // Three header bytes, then 40 data bytes holding 1 to 40, make 43 bytes in all; only the 40
    // after the header are copied.
    std::string pdu = "46 01 2C";
    for (int i = 0; i < 40; ++i)
        pdu += QStringLiteral(" %1").arg(i + 1, 2, 16, QLatin1Char('0')).toStdString();
    const Outcome full = check(pdu.c_str());
    EXPECT_FALSE(full.verdict.refused());
    EXPECT_EQ(full.verdict.copied, 40u);
    EXPECT_EQ(full.destination[0], 1);
    EXPECT_EQ(full.destination[39], 40);
    EXPECT_EQ(full.destination[40], kUntouched);

    // Each appended byte takes three characters, a space and two digits, so dropping three
    // characters removes exactly one byte.
    const std::string shortPdu = pdu.substr(0, pdu.size() - 3); // 42 bytes
    const Outcome cut = check(shortPdu.c_str());
    EXPECT_EQ(cut.verdict.problem, ReplyProblem::WrongLength);
    EXPECT_TRUE(untouched(cut));
}

TEST(CheckReply, UnknownFunctionIsRefused)
{
    const Outcome o = check("05 00 01 FF 00");
    EXPECT_EQ(o.verdict.problem, ReplyProblem::UnknownFunction);
}

struct WrongLengthCase {
    const char* name;
    const char* pdu;
    std::size_t destinationSize;
};

class CheckReplyWrongLength : public ::testing::TestWithParam<WrongLengthCase> { };

TEST_P(CheckReplyWrongLength, IsRefusedWithoutTouchingTheDestination)
{
    const Outcome o = check(GetParam().pdu, GetParam().destinationSize);
    EXPECT_EQ(o.verdict.problem, ReplyProblem::WrongLength) << GetParam().pdu;
    EXPECT_EQ(o.verdict.copied, 0u) << GetParam().pdu;
    EXPECT_TRUE(untouched(o)) << GetParam().pdu;
}

// Taken together, the cases require a register read's count to be even and non-zero, to be carried
// in full by the PDU and to equal the destination size. An archive reply must also fit its 40 data
// bytes. The lambda at the end turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(CheckReply, CheckReplyWrongLength,
    ::testing::Values(WrongLengthCase { "ClaimsNinetyCarriesTwo", "04 5A 01 02", 90 },
        WrongLengthCase { "ClaimsMoreThanAnyFrameHolds", "04 FF 01 02 03", 90 },
        WrongLengthCase { "MoreThanTheDestinationHolds", "03 04 01 02 03 04", 2 },
        WrongLengthCase { "NoByteCount", "04", 90 }, WrongLengthCase { "ExceptionWithoutCode", "84", 90 },
        WrongLengthCase { "EmptyPdu", "", 90 },
        // Counts the fuzzer found accepted with stale bytes left behind them:
        WrongLengthCase { "ByteCountZero", "04 00", 90 }, WrongLengthCase { "ByteCountZeroWithData", "03 00 01 02", 2 },
        WrongLengthCase { "ByteCountOdd", "03 03 01 02 03", 3 },
        WrongLengthCase { "FewerRegistersThanAsked", "04 02 01 02", 90 },
        WrongLengthCase { "FewerRegistersThanAskedWithRoomInThePdu", "04 02 01 02 03 04", 4 },
        WrongLengthCase { "MoreRegistersThanAsked", "03 04 01 02 03 04", 2 },
        WrongLengthCase { "ArchiveIntoTooSmallADestination",
            "46 01 2C 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 11 "
            "11 11 11 11 11 11 11 11",
            39 }),
    [](const ::testing::TestParamInfo<WrongLengthCase>& info) { return std::string(info.param.name); });

} // namespace
