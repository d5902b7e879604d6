// SPDX-License-Identifier: GPL-3.0-or-later
#include "QStringPrinter.h"
#include "common/Hex.h"
#include "instrument/ClockCodec.h"
#include "instrument/CommParams.h"
#include "instrument/ConfigData.h"
#include "instrument/CurrentData.h"

#include <gtest/gtest.h>

namespace {

// Registers 0x1000-0x102C with every field set to a value of its own.
const char* const kCurrentDataImage = "40 FF FF FF" // status: no signal, other bytes ignored
                                      "41 49 99 9A" // flow 12.6
                                      "AA AA AA AA" // unused
                                      "00 02" // forward decimals
                                      "BB BB BB BB" // unused
                                      "00 01" // reverse decimals
                                      "CC CC CC CC CC CC CC CC CC CC CC CC CC CC" // unused
                                      "00 00 00 01 00 00 00 00" // forward total 4294967296
                                      "00 00 00 00 00 00 00 07" // reverse total 7
                                      "00 00 0E 10" // work time 3600
                                      "00 00 00 24" // run time 36
                                      "04 D2" // serial 1234
                                      "00 01 00 00 FF FF" // record counts 1, 0, 65535
                                      "DD DD DD DD DD DD DD DD" // unused
                                      "00 09 00 08 00 07 00 05 00 03 07 DE" // 07:08:09 05.03.2014
                                      "44 9A 52 25"; // pressure 1234.567

// Twenty-three big-endian registers, 46 bytes: 8 in the first row, 16 in the second and 22 in the
// third. The encode test expects exactly these bytes, and the decode test places them after a
// 14-byte clock part to make the 60-byte block.
const char* const kConfigWriteImage = "3F 80 00 00 42 48 00 00"
                                      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                      "00 03 00 02 00 02 00 01 00 00 00 02 04 D2 00 00 00 01 41 80 00 00";

// Builds the configuration that kConfigWriteImage must encode. Fields left unset keep whatever
// ConfigData starts with, so the decode test also relies on those starting values matching the
// image.
ConfigData exampleConfig()
{
    ConfigData c;
    c.ConversionCoefficient = 1;
    c.MaxFlow = 50;
    c.CaptureCycles = 3;
    c.DivisionCoefficient = 2;
    c.DigitCount = 2;
    c.ChannelCount = 1;
    c.DisplayOffIndex = 0;
    c.DiameterIndex = 2;
    c.SerialNumber = 1234;
    c.ProbePulseIndex = 0;
    c.SensitivityIndex = 1;
    c.MaxPressure = 16;
    return c;
}

TEST(DecodeCurrentData, TakesEveryFieldFromItsRegisters)
{
    const auto bytes = Bytes(kCurrentDataImage);
    // 45 registers from 0x1000 to 0x102C give 90 bytes. The size check keeps the offsets the
    // decoder reads from shifting against a mistyped image.
    ASSERT_EQ(bytes.size(), 90u);
    const CurrentData d = DecodeCurrentData(bytes);
    // Only the first status byte is checked; the three FF bytes after it are not.
    EXPECT_EQ(d.StatusFlags[0], 0x40);
    EXPECT_EQ(d.FlowRate, 12.6f);
    EXPECT_EQ(d.ForwardDecimals, 2);
    EXPECT_EQ(d.ReverseDecimals, 1);
    // The bytes set only bit 32, so 4294967296 passes only when all eight bytes are combined
    // big-endian into 64 bits. Keeping 32 bits would give 0.
    EXPECT_EQ(d.ForwardTotal, 4294967296ULL);
    EXPECT_EQ(d.ReverseTotal, 7u);
    EXPECT_EQ(d.WorkTime, 3600u);
    EXPECT_EQ(d.RunTime, 36u);
    EXPECT_EQ(d.SerialNumber, 1234);
    EXPECT_EQ(d.HourRecordCount, 1);
    EXPECT_EQ(d.DayRecordCount, 0);
    EXPECT_EQ(d.MonthRecordCount, 65535); // unsigned register held in a wider integer
    // Fields are second, minute, hour, day, day of week, month, year. The image has six time words
    // and no day of week, so that field stays 0.
    const DeviceTime expected { 9, 8, 7, 5, 0, 3, 2014 };
    EXPECT_EQ(d.CurTime, expected);
    EXPECT_EQ(d.Pressure, 1234.567f);
}

TEST(DecodeCurrentData, ShortSpanDecodesWhatIsThereAndZeroBeyond)
{
    const auto bytes = Bytes(kCurrentDataImage);
    // 60 bytes end just after the serial at offsets 58-59, so the serial still decodes. The record
    // counts at 60, the time at 74 and the pressure at 86 must come out zero instead of being read
    // past the span.
    const CurrentData d = DecodeCurrentData(std::span(bytes).first(60));
    EXPECT_EQ(d.SerialNumber, 1234);
    EXPECT_EQ(d.HourRecordCount, 0);
    EXPECT_EQ(d.Pressure, 0.0f);
    EXPECT_EQ(d.CurTime, DeviceTime {});

    const CurrentData empty = DecodeCurrentData({});
    EXPECT_EQ(empty.StatusFlags[0], 0);
    EXPECT_EQ(empty.ForwardTotal, 0u);
}

TEST(ClockCodec, DecodesAndEncodesTheSevenRegistersInOrder)
{
    // Seven big-endian words: second 5, minute 7, hour 9, day 14, day of week 3, month 2, year
    // 2014. Unlike the current-data time, the clock image keeps the day of week as the fifth word.
    const auto bytes = Bytes("00 05 00 07 00 09 00 0E 00 03 00 02 07 DE");
    const ClockData clock = DecodeClock(bytes);
    const ClockData expected { 5, 7, 9, 14, 3, 2, 2014 };
    EXPECT_EQ(clock, expected);
    const ClockImage image = EncodeClock(clock);
    EXPECT_EQ(HexOf(Raw({ image.begin(), image.end() })), HexOf(Raw(bytes)));
}

TEST(ClockCodec, WordsAreSignedAndEncodeAsTwosComplement)
{
    // FF FF gives -1, 80 00 gives -32768 and 7F FF gives 32767, so each word is read as signed
    // 16-bit. Re-encoding must return the same bit patterns.
    const ClockData clock = DecodeClock(Bytes("FF FF 00 00 00 00 00 00 FF FF 80 00 7F FF"));
    EXPECT_EQ(clock.Second, -1);
    EXPECT_EQ(clock.DayOfWeek, -1);
    EXPECT_EQ(clock.Month, -32768);
    EXPECT_EQ(clock.Year, 32767);
    const ClockImage image = EncodeClock(clock);
    EXPECT_EQ(HexOf(Raw({ image.begin(), image.end() })), "FF FF 00 00 00 00 00 00 FF FF 80 00 7F FF");
    EXPECT_EQ(DecodeClock(Bytes("00 05")).Minute, 0); // nothing read past a short span
}

TEST(CommParamsCodec, IpOctetsTravelWithTheEarlierOneInTheLowByte)
{
    // Network number 1; then one word split into timeout 5 (high byte) and speed 4 (low byte);
    // three zero words; port 0x01F6 = 502. Last come the IP words: A8 C0 gives 192 then 168, and
    // 0A 00 gives 0 then 10.
    const auto bytes = Bytes("00 01 05 04 00 00 00 00 00 00 01 F6 A8 C0 0A 00");
    const CommParams p = DecodeCommParams(bytes);
    EXPECT_EQ(p.NetworkNumber, 1);
    EXPECT_EQ(p.TimeoutIndex, 5);
    EXPECT_EQ(p.SpeedIndex, 4);
    EXPECT_EQ(p.ParityIndex, 0);
    EXPECT_EQ(p.DataBitsIndex, 0);
    EXPECT_EQ(p.StopBitsIndex, 0);
    EXPECT_EQ(p.TcpPort, 502);
    const std::array<std::uint8_t, 4> ip { 192, 168, 0, 10 };
    EXPECT_EQ(p.IpAddress, ip);
    const CommParamsImage image = EncodeCommParams(p);
    EXPECT_EQ(HexOf(Raw({ image.begin(), image.end() })), HexOf(Raw(bytes)));
}

TEST(CommParamsCodec, EveryFieldRoundTrips)
{
    // Distinct values in every field show that none overlap. 0xFE and 0x12 share one word as FE
    // 12, and octets 1, 2, 3, 4 travel as 02 01 04 03.
    CommParams p;
    p.NetworkNumber = 0xABCD;
    p.TimeoutIndex = 0xFE;
    p.SpeedIndex = 0x12;
    p.ParityIndex = 0x3456;
    p.DataBitsIndex = 0x789A;
    p.StopBitsIndex = 0xBCDE;
    p.TcpPort = 0xF00D;
    p.IpAddress = { 1, 2, 3, 4 };
    const CommParamsImage image = EncodeCommParams(p);
    EXPECT_EQ(HexOf(Raw({ image.begin(), image.end() })), "AB CD FE 12 34 56 78 9A BC DE F0 0D 02 01 04 03");
    EXPECT_EQ(DecodeCommParams(image), p);
}

TEST(ConfigCodec, EncodesTheTwentyThreeRegistersOfTheWorkedExample)
{
    const ConfigWriteImage image = EncodeConfig(exampleConfig());
    EXPECT_EQ(HexOf(Raw({ image.begin(), image.end() })), HexOf(Raw(kConfigWriteImage)));
}

TEST(ConfigCodec, DecodesClockPartAndConfiguration)
{
    // The clock part holds second 7, minute 5, hour 10, day 26, day of week 3, month 8 and year
    // 2015, ahead of the configuration image.
    const QByteArray block = Raw("00 07 00 05 00 0A 00 1A 00 03 00 08 07 DF") + Raw(kConfigWriteImage);
    ASSERT_EQ(block.size(), 60);
    // DecodeConfig takes unsigned bytes, so the array's char data is viewed as uint8_t in place.
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(block.constData()), 60);
    const ConfigReading reading = DecodeConfig(bytes);
    EXPECT_EQ(reading.config, exampleConfig());
    // The day of the week (3) is not taken.
    const DeviceTime expected { 7, 5, 10, 26, 0, 8, 2015 };
    EXPECT_EQ(reading.clock, expected);
}

TEST(ConfigCodec, FloatsAndWordsRoundTripInTheirOwnPlaces)
{
    // Every float, including those the worked example leaves alone, gets its own nonzero value. A
    // field decoded from a neighbour's place would then not compare equal.
    ConfigData c;
    c.ConversionCoefficient = 1.5f;
    c.MaxFlow = -2.75f;
    c.FrequencyCorrection = 0.1f;
    c.TransitionFrequency = 150;
    c.MinFrequency = 2.5f;
    c.ZeroOffsetVoltage = 0.012f;
    c.CaptureCycles = 1;
    c.DivisionCoefficient = 2;
    c.DigitCount = 3;
    c.ChannelCount = 4;
    c.DisplayOffIndex = 5;
    c.DiameterIndex = 6;
    c.SerialNumber = 65535;
    c.ProbePulseIndex = 7;
    c.SensitivityIndex = 8;
    c.MaxPressure = 16;
    const ConfigWriteImage image = EncodeConfig(c);
    std::array<std::uint8_t, 60> block {};
    // The clock part stays zero and the encoded bytes go at offset 14, where DecodeConfig reads
    // the configuration.
    std::copy(image.begin(), image.end(), block.begin() + 14);
    EXPECT_EQ(DecodeConfig(block).config, c);
}

TEST(DeviceTime, SetDateAndTimeKeepsTheDayOfWeek)
{
    DeviceTime target { 1, 2, 3, 4, 5, 6, 2000 };
    // Every field is copied except the day of week: target keeps 5 and the source's 0 is dropped.
    SetDateAndTime(target, DeviceTime { 7, 8, 9, 10, 0, 11, 2015 });
    const DeviceTime expected { 7, 8, 9, 10, 5, 11, 2015 };
    EXPECT_EQ(target, expected);
}

} // namespace
