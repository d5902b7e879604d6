// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/RtuFrame.h"
#include "common/Hex.h"
#include "link/Crc16.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>

// Failure messages name the verdict instead of printing its number.
void PrintTo(RtuReplyStatus status, std::ostream* out)
{
    // Each named value prints as its name. A value outside the three falls through the switch and
    // prints as a number.
    switch (status) {
    case RtuReplyStatus::Ok:
        *out << "Ok";
        return;
    case RtuReplyStatus::NoAnswer:
        *out << "NoAnswer";
        return;
    case RtuReplyStatus::CrcError:
        *out << "CrcError";
        return;
    }
    *out << "RtuReplyStatus(" << static_cast<int>(status) << ")";
}

namespace {

// The PDU goes in from index 1, leaving index 0 for the address that FrameRtuRequest writes. The
// frame, from address through CRC, is given back as hex over the length it returns.
QByteArray framed(std::uint8_t address, const std::vector<std::uint8_t>& pdu)
{
    std::array<std::uint8_t, 256> frame {};
    std::copy(pdu.begin(), pdu.end(), frame.begin() + 1);
    const int length = FrameRtuRequest(frame, address, static_cast<int>(pdu.size()));
    return HexOf(QByteArray(reinterpret_cast<const char*>(frame.data()), length));
}

TEST(RtuRequests, BuildTheThreeRequestShapes)
{
    std::array<std::uint8_t, 256> pdu {};
    // Start and count go out high byte first, 0x1000 as 10 00 and 45 as 00 2D, with the CRC last.
    int length = BuildReadRegisters(pdu, Modbus::ReadInputRegisters, 0x1000, 45);
    EXPECT_EQ(framed(1, { pdu.begin(), pdu.begin() + length }), "01 04 10 00 00 2D 34 D7");

    length = BuildReadRegisters(pdu, Modbus::ReadHoldingRegisters, 0x0008, 30);
    EXPECT_EQ(framed(1, { pdu.begin(), pdu.begin() + length }), "01 03 00 08 00 1E 44 00");

    const auto clock = Bytes("00 05 00 07 00 09 00 0E 00 03 00 02 07 DE");
    length = BuildWriteRegisters(pdu, 0x0008, clock);
    EXPECT_EQ(framed(1, { pdu.begin(), pdu.begin() + length }),
        "01 10 00 08 00 07 0E 00 05 00 07 00 09 00 0E 00 03 00 02 07 DE 73 44");

    // An archive request is just the function byte and the record number, with 300 shown as 01 2C.
    // It is checked here unframed.
    length = BuildReadArchiveRecord(pdu, Modbus::ReadHourlyRecord, 300);
    ASSERT_EQ(length, 3);
    EXPECT_EQ(HexOf(Raw({ pdu.begin(), pdu.begin() + length })), "46 01 2C");
}

TEST(RtuRequests, RefuseBuffersTooSmallAndOddValueCounts)
{
    std::array<std::uint8_t, 4> tiny {};
    // Each builder returns 0 when it cannot build. A 4-byte buffer cannot hold a read request, and
    // odd value counts such as 3 or 11 bytes are refused.
    EXPECT_EQ(BuildReadRegisters(tiny, 3, 0, 1), 0);
    std::array<std::uint8_t, 16> pdu {};
    EXPECT_EQ(BuildWriteRegisters(pdu, 0, Bytes("00 01 02")), 0);
    EXPECT_EQ(BuildWriteRegisters(pdu, 0, Bytes("00 01 02 03 04 05 06 07 08 09 0A")), 0);
    std::array<std::uint8_t, 8> frame {};
    EXPECT_EQ(FrameRtuRequest(frame, 1, 6), 0); // 1 + 6 + 2 does not fit in 8
    // 1 + 5 + 2 is exactly 8, so the whole buffer is used.
    EXPECT_EQ(FrameRtuRequest(frame, 1, 5), 8);
}

TEST(RtuRequests, AddressIsTheLowByteOfTheNetworkAddress)
{
    // 300 & 0xFF is 0x2C, so only the low byte reaches the frame.
    EXPECT_TRUE(framed(static_cast<std::uint8_t>(300 & 0xFF), { 0x04, 0x10, 0x00, 0x00, 0x2D }).startsWith("2C 04"));
}

TEST(RtuReplies, AreCheckedInOrderCountThenCrcThenPdu)
{
    struct Case {
        const char* frame;
        RtuReplyStatus expected;
    };
    // An empty read counts as silence, not as a bad frame. The last two frames differ only in
    // their final CRC byte.
    const Case cases[] = {
        { "", RtuReplyStatus::NoAnswer },
        { "01", RtuReplyStatus::CrcError },
        { "FF FF", RtuReplyStatus::CrcError }, // passes the CRC but holds no PDU
        { "01 10 00 0F 00 17 B0 04", RtuReplyStatus::Ok },
        { "01 10 00 0F 00 17 B0 05", RtuReplyStatus::CrcError },
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckRtuReply(Bytes(c.frame)), c.expected) << c.frame;
}

TEST(RtuReplies, ExceptionReplyWithGoodCrcPasses)
{
    std::vector<std::uint8_t> frame = Bytes("01 84 02 00 00");
    // The CRC over the first three bytes, address and PDU, is written into the two zero bytes at
    // the end.
    ASSERT_TRUE(AppendCrc16(frame, 3));
    EXPECT_EQ(CheckRtuReply(frame), RtuReplyStatus::Ok);
}

TEST(RtuReplies, TheWholeFrameIsCheckedUpToTheLargestAFrameMayBe)
{
    // 256 bytes is the largest frame accepted; at 257 even a correct CRC is refused.
    for (const std::size_t size : { std::size_t { 255 }, std::size_t { 256 }, std::size_t { 257 } }) {
        std::vector<std::uint8_t> frame(size, 0x11);
        ASSERT_TRUE(AppendCrc16(frame, size - 2));
        EXPECT_EQ(CheckRtuReply(frame), size <= 256 ? RtuReplyStatus::Ok : RtuReplyStatus::CrcError) << size;
        frame[0] ^= 0x01; // a fault in the first byte is seen however long the frame
        EXPECT_EQ(CheckRtuReply(frame), RtuReplyStatus::CrcError) << size;
    }
}

} // namespace
