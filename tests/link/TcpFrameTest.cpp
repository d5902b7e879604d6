// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/Hex.h"
#include "link/TcpFrame.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// The request frame is a seven-byte header followed by the PDU. The identifier goes low byte first
// (1 gives "01 00"), then protocol "00 00", then a big-endian length that counts the unit byte
// plus the PDU (1 + 5 = 6 gives "00 06"), then the unit FF. The call returns header plus PDU, 12
// bytes.
TEST(TcpRequest, HeaderCarriesIdentifierLowByteFirstAndUnit255)
{
    std::array<std::uint8_t, kTcpFrameBufferSize> frame {};
    const auto pdu = Bytes("04 10 00 00 2D");
    int length = BuildTcpRequest(frame, 1, kDirectTcpUnitId, pdu);
    EXPECT_EQ(
        HexOf(QByteArray(reinterpret_cast<const char*>(frame.data()), length)), "01 00 00 00 00 06 FF 04 10 00 00 2D");
    // 256 is 0x0100, so the low byte 00 comes first and 01 follows; only the first two bytes are
    // compared.
    length = BuildTcpRequest(frame, 256, kDirectTcpUnitId, pdu);
    EXPECT_EQ(HexOf(QByteArray(reinterpret_cast<const char*>(frame.data()), 2)), "00 01");
    BuildTcpRequest(frame, 0xFFFF, kDirectTcpUnitId, pdu);
    EXPECT_EQ(HexOf(QByteArray(reinterpret_cast<const char*>(frame.data()), 2)), "FF FF");
}

TEST(TcpReply, HeaderChecksInTheirOrder)
{
    struct Case {
        const char* reply;
        TcpReplyStatus expected;
    };
    const Case cases[] = {
        { "01 00 00 00 00 06 FF 10 00 0F 00 17", TcpReplyStatus::Ok },
        { "02 00 00 00 00 06 FF 10 00 0F 00 17", TcpReplyStatus::WrongId },
        { "02 00 00 01 00 06 01 10 00 0F 00 17", TcpReplyStatus::WrongId }, // the identifier is checked first
        { "01 00 00 01 00 06 FF 10 00 0F 00 17", TcpReplyStatus::WrongProtocol },
        { "01 00 00 00 00 06 01 10 00 0F 00 17", TcpReplyStatus::WrongUnit },
        { "01 00 00 00 00 06 FF 10 00 0F 00 17 00 00", TcpReplyStatus::WrongLength }, // more than it claims
        { "01 00 00 00 00 07 FF 10 00 0F 00 17", TcpReplyStatus::Incomplete }, // still owes a byte
        { "01 00 00 00 00 00 FF", TcpReplyStatus::WrongLength }, // length 0
        { "01 00 00 00 01 02 FF", TcpReplyStatus::WrongLength }, // beyond the reply buffer
        { "01 00 00 00 00", TcpReplyStatus::Incomplete },
    };
    // Every reply is checked against identifier 1, the direct unit and a 256-byte reply buffer.
    // The order is identifier, then protocol, then unit, then length. A length field of 0x0102 =
    // 258 exceeds the 256-byte buffer. A frame shorter than its header is still Incomplete.
    for (const Case& c : cases)
        EXPECT_EQ(CheckTcpReply(Bytes(c.reply), 1, kDirectTcpUnitId, 256), c.expected) << c.reply;
}

} // namespace
