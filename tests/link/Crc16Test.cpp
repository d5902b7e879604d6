#include "link/Crc16.h"
#include "common/Hex.h"

#include <gtest/gtest.h>

namespace {

struct CrcCase {
    const char* data;
    const char* crc; // as appended, low byte first
};

// Known frames of the instrument's protocol with the CRC they must carry.
const CrcCase kFrames[] = {
    { "01 03 00 00 00 01", "84 0A" },
    { "01 04 10 00 00 2D", "34 D7" },
    { "01 03 00 08 00 1E", "44 00" },
    { "01 10 00 0F 00 17", "B0 04" },
    { "01 10 00 08 00 07 0E 00 05 00 07 00 09 00 0E 00 03 00 02 07 DE", "73 44" },
    { "01 10 00 00 00 08 10 00 01 05 04 00 00 00 00 00 00 01 F6 A8 C0 0A 00", "3C 74" },
};

TEST(Crc16, AppendsTheKnownCrcOfInstrumentFrames)
{
    for (const CrcCase& c : kFrames) {
        std::vector<std::uint8_t> frame = Bytes(c.data);
        const auto length = static_cast<std::uint8_t>(frame.size());
        frame.resize(frame.size() + 2);
        AppendCrc16(frame.data(), length);
        EXPECT_EQ(HexOf(Raw(frame)).right(5), QByteArray(c.crc)) << c.data;
        EXPECT_EQ(Crc16(frame.data(), static_cast<std::uint8_t>(frame.size())), 0) << c.data;
    }
}

TEST(Crc16, ReturnsTheFirstWireByteInItsHighHalf)
{
    const auto data = Bytes("01 03 00 00 00 01");
    EXPECT_EQ(Crc16(data.data(), 6), 0x840A);
}

TEST(Crc16, EmptyRunGivesFFFFAndAppendOfNothingStoresFFFF)
{
    std::uint8_t buffer[2] = { 0, 0 };
    EXPECT_EQ(Crc16(buffer, 0), 0xFFFF);
    AppendCrc16(buffer, 0);
    EXPECT_EQ(buffer[0], 0xFF);
    EXPECT_EQ(buffer[1], 0xFF);
    EXPECT_EQ(Crc16(buffer, 2), 0); // the one two-byte run that passes
}

TEST(Crc16, EverySingleBitFlipOfAFramedRequestIsDetected)
{
    for (const CrcCase& c : kFrames) {
        std::vector<std::uint8_t> frame = Bytes(c.data);
        const auto length = static_cast<std::uint8_t>(frame.size());
        frame.resize(frame.size() + 2);
        AppendCrc16(frame.data(), length);
        for (std::size_t byte = 0; byte < frame.size(); ++byte) {
            for (int bit = 0; bit < 8; ++bit) {
                frame[byte] ^= static_cast<std::uint8_t>(1u << bit);
                EXPECT_NE(Crc16(frame.data(), static_cast<std::uint8_t>(frame.size())), 0)
                    << c.data << " byte " << byte << " bit " << bit;
                frame[byte] ^= static_cast<std::uint8_t>(1u << bit);
            }
        }
    }
}

} // namespace
