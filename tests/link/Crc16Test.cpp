// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/Crc16.h"
#include "common/Hex.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// One named frame: its bytes as spaced hex and the CRC expected after them.
struct CrcCase {
    const char* name;
    const char* data;
    const char* crc; // as appended, low byte first
};

// Known frames of the instrument's protocol with the CRC they must carry.
const CrcCase kFrames[] = {
    { "ReadOneHoldingRegister", "01 03 00 00 00 01", "84 0A" },
    { "ReadCurrentData", "01 04 10 00 00 2D", "34 D7" },
    { "ReadConfiguration", "01 03 00 08 00 1E", "44 00" },
    { "WriteReplyOfConfiguration", "01 10 00 0F 00 17", "B0 04" },
    { "WriteClock", "01 10 00 08 00 07 0E 00 05 00 07 00 09 00 0E 00 03 00 02 07 DE", "73 44" },
    { "WriteCommunicationParameters", "01 10 00 00 00 08 10 00 01 05 04 00 00 00 00 00 00 01 F6 A8 C0 0A 00", "3C 74" },
};

// Parses the hex, grows the frame by two bytes and lets AppendCrc16 fill them from the first
// length bytes.
std::vector<std::uint8_t> withCrc(const char* hex)
{
    std::vector<std::uint8_t> frame = Bytes(hex);
    const std::size_t length = frame.size();
    frame.resize(length + 2);
    EXPECT_TRUE(AppendCrc16(frame, length)) << hex;
    return frame;
}

// The CRC bit by bit, straight from the polynomial, as an independent reading.
std::uint16_t bitwiseCrcFirstByteHigh(std::span<const std::uint8_t> data)
{
    // Reflected polynomial 0xA001 with initial value 0xFFFF, shifting right one bit at a time.
    std::uint16_t crc = 0xFFFF;
    for (const std::uint8_t byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u) : static_cast<std::uint16_t>(crc >> 1);
    }
    // Swaps the two bytes so the low byte, sent first, is in the high half, as Crc16 returns it;
    // for "01 03 00 00 00 01" this gives 0x840A.
    return static_cast<std::uint16_t>((crc & 0xFF) << 8 | crc >> 8);
}

class Crc16OfInstrumentFrames : public ::testing::TestWithParam<CrcCase> { };

TEST_P(Crc16OfInstrumentFrames, AppendsTheKnownCrcAndTheWholeFrameChecksToZero)
{
    const std::vector<std::uint8_t> frame = withCrc(GetParam().data);
    EXPECT_EQ(HexOf(Raw(frame)).right(5), QByteArray(GetParam().crc));
    // With the CRC appended low byte first, the CRC over the whole frame is zero, which is how a
    // receiver checks it.
    EXPECT_EQ(Crc16(frame), 0);
}

TEST_P(Crc16OfInstrumentFrames, EverySingleBitFlipIsDetected)
{
    std::vector<std::uint8_t> frame = withCrc(GetParam().data);
    for (std::size_t byte = 0; byte < frame.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            // Each bit is flipped, checked and flipped back, so every case tests exactly one
            // error.
            frame[byte] ^= static_cast<std::uint8_t>(1u << bit);
            EXPECT_NE(Crc16(frame), 0) << "byte " << byte << " bit " << bit;
            frame[byte] ^= static_cast<std::uint8_t>(1u << bit);
        }
    }
}

// Test names come from each case's name field.
INSTANTIATE_TEST_SUITE_P(Crc16, Crc16OfInstrumentFrames, ::testing::ValuesIn(kFrames),
    [](const ::testing::TestParamInfo<CrcCase>& info) { return std::string(info.param.name); });

TEST(Crc16, ReturnsTheFirstWireByteInItsHighHalf)
{
    EXPECT_EQ(Crc16(Bytes("01 03 00 00 00 01")), 0x840A);
}

TEST(Crc16, EmptyRunGivesFFFFAndAppendOfNothingStoresFFFF)
{
    std::array<std::uint8_t, 2> buffer { 0, 0 };
    // An empty run leaves the initial value untouched.
    EXPECT_EQ(Crc16(std::span(buffer).first(0)), 0xFFFF);
    ASSERT_TRUE(AppendCrc16(buffer, 0));
    EXPECT_EQ(buffer[0], 0xFF);
    EXPECT_EQ(buffer[1], 0xFF);
    EXPECT_EQ(Crc16(buffer), 0); // the one two-byte run that passes
}

// A run of 256 bytes or more once became a run of its length modulo 256.
class Crc16LongRuns : public ::testing::TestWithParam<std::size_t> { };

TEST_P(Crc16LongRuns, CoverEveryByteWithoutWrappingTheLength)
{
    std::vector<std::uint8_t> data(GetParam());
    // Values start at 7 and wrap past 255 in uint8_t, so longer runs repeat the pattern.
    std::iota(data.begin(), data.end(), std::uint8_t { 7 });
    EXPECT_EQ(Crc16(data), bitwiseCrcFirstByteHigh(data));
    if (GetParam() > 255) { // an 8-bit count would have kept only the remainder
        // For 300 bytes this is 44; the two CRCs must differ for the test to mean anything.
        const std::size_t wrapped = GetParam() % 256;
        EXPECT_NE(Crc16(data), Crc16(std::span(data).first(wrapped)));
    }

    // Two more bytes make room for the CRC after the data.
    data.resize(GetParam() + 2);
    ASSERT_TRUE(AppendCrc16(data, GetParam()));
    EXPECT_EQ(Crc16(data), 0);
}

INSTANTIATE_TEST_SUITE_P(Crc16, Crc16LongRuns, ::testing::Values(255, 256, 257, 300, 512),
    [](const ::testing::TestParamInfo<std::size_t>& info) { return "Bytes" + std::to_string(info.param); });

TEST(Crc16, AppendRefusesAFrameWithoutRoomForTheCrcAndLeavesItAlone)
{
    struct Case {
        std::size_t frameSize;
        std::size_t dataLength;
    };
    // A frame needs dataLength + 2 bytes: 6 bytes hold at most 4 of data, and 0 or 1 byte cannot
    // hold even an empty run's CRC.
    for (const Case c : { Case { 6, 5 }, Case { 6, 6 }, Case { 6, 7 }, Case { 0, 0 }, Case { 1, 0 } }) {
        std::vector<std::uint8_t> frame(c.frameSize, 0xAB);
        EXPECT_FALSE(AppendCrc16(frame, c.dataLength)) << c.frameSize << " " << c.dataLength;
        EXPECT_EQ(frame, std::vector<std::uint8_t>(c.frameSize, 0xAB)) << c.frameSize << " " << c.dataLength;
    }
    std::vector<std::uint8_t> exact(8, 0xAB);
    // 6 data bytes plus 2 CRC bytes exactly fill 8.
    EXPECT_TRUE(AppendCrc16(exact, 6));
}

} // namespace
