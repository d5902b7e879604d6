// SPDX-License-Identifier: GPL-3.0-or-later
#include "QStringPrinter.h"
#include "common/Hex.h"
#include "instrument/ClockEntry.h"
#include "instrument/CommParamsEntry.h"
#include "instrument/ConfigEntry.h"
#include "instrument/FloatEntry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace {

// Tests the checks that turn what the operator typed or picked for the clock, the communication
// parameters and the configuration into stored records, and the float parser the configuration
// check uses. Each check takes the entry texts and list indexes together with the previously
// stored record. It returns the record it stored, a refusal message and the name of the control at
// fault. The tests expect fields to be read in a fixed order: the first bad one refuses, fields
// before it keep their new values, and fields after it keep the old record's. Accepted records go
// through the Encode functions so the register bytes can be compared as spaced hex text. hexOf
// gives a fixed byte array the same text that HexOf gives.
template <std::size_t N> QByteArray hexOf(const std::array<std::uint8_t, N>& bytes)
{
    return HexOf(Raw({ bytes.begin(), bytes.end() }));
}

// ---- clock ----

ClockEntry wednesdayFourteenthFebruary()
{
    // Every field here is valid, so tests change one field at a time from this base and can blame
    // any difference on that field.
    ClockEntry e;
    e.hour = "09";
    e.minute = "07";
    e.second = "05";
    e.day = "14";
    e.month = "02";
    e.year = "2014";
    e.dayOfWeekIndex = 3;
    return e;
}

TEST(CheckClockInput, GoodEntryBecomesTheRegistersOfTheExample)
{
    const auto check = CheckClockInput(wednesdayFourteenthFebruary(), ClockData {});
    ASSERT_TRUE(check.accepted());
    // Worked trace: second 05, minute 07, hour 09, day 14 (0x0E), day-of-week index 3, month 02
    // and year 2014 (0x07DE) appear as seven big-endian 16-bit registers in that order.
    EXPECT_EQ(hexOf(EncodeClock(check.stored)), "00 05 00 07 00 09 00 0E 00 03 00 02 07 DE");
}

// The cases show the typed number is taken modulo 65536 before the range check, and an
// out-of-range value is replaced rather than refused. For example, hour 65559 = 65536 + 23 is kept
// as 23, while hour 24 and -1 become 0, day 32 and month 13 become 1, and a year outside
// 2000..3000 becomes 2014.
TEST(CheckClockInput, OutOfRangeValuesAreReplacedAfterReductionTo16Bits)
{
    // One typed field, a pointer to the entry text it replaces, the record field it lands in, and
    // the value expected there.
    struct Case {
        const char* name;
        QString ClockEntry::*text;
        const char* typed;
        std::int16_t ClockData::*field;
        std::int16_t sent;
    };
    const Case cases[] = {
        { "hour 24", &ClockEntry::hour, "24", &ClockData::Hour, 0 },
        { "hour 23", &ClockEntry::hour, "23", &ClockData::Hour, 23 },
        { "hour -1", &ClockEntry::hour, "-1", &ClockData::Hour, 0 },
        { "hour 65536", &ClockEntry::hour, "65536", &ClockData::Hour, 0 },
        { "hour 65536+23", &ClockEntry::hour, "65559", &ClockData::Hour, 23 },
        { "hour with blanks", &ClockEntry::hour, " 7 ", &ClockData::Hour, 7 },
        { "minute 60", &ClockEntry::minute, "60", &ClockData::Minute, 0 },
        { "minute 59", &ClockEntry::minute, "59", &ClockData::Minute, 59 },
        { "second 60", &ClockEntry::second, "60", &ClockData::Second, 0 },
        { "day 32", &ClockEntry::day, "32", &ClockData::Day, 1 },
        { "day 0", &ClockEntry::day, "0", &ClockData::Day, 0 },
        { "day 31", &ClockEntry::day, "31", &ClockData::Day, 31 },
        { "month 13", &ClockEntry::month, "13", &ClockData::Month, 1 },
        { "month 0", &ClockEntry::month, "0", &ClockData::Month, 0 },
        { "year 1999", &ClockEntry::year, "1999", &ClockData::Year, 2014 },
        { "year 3001", &ClockEntry::year, "3001", &ClockData::Year, 2014 },
        { "year 2000", &ClockEntry::year, "2000", &ClockData::Year, 2000 },
        { "year 3000", &ClockEntry::year, "3000", &ClockData::Year, 3000 },
        { "year -1", &ClockEntry::year, "-1", &ClockData::Year, 2014 },
    };
    // Each case starts from the valid base and an empty previous record, so acceptance is expected
    // every time and only the named field is compared.
    for (const Case& c : cases) {
        ClockEntry entry = wednesdayFourteenthFebruary();
        entry.*c.text = QString::fromLatin1(c.typed);
        const auto check = CheckClockInput(entry, ClockData {});
        EXPECT_TRUE(check.accepted()) << c.name;
        EXPECT_EQ(check.stored.*c.field, c.sent) << c.name;
    }
}

// Covers every text field with three kinds of bad text, checking the message and exactly which
// record fields were overwritten.
TEST(CheckClockInput, FirstFieldThatIsNotANumberRefusesAndEarlierFieldsStayStored)
{
    struct Case {
        QString ClockEntry::*text;
        const char* message;
        int fieldsTaken; // hour, minute, second, day, month, year
    };
    const Case cases[] = {
        { &ClockEntry::hour, "Ошибка ввода часа", 0 },
        { &ClockEntry::minute, "Ошибка ввода минут", 1 },
        { &ClockEntry::second, "Ошибка ввода секунд", 2 },
        { &ClockEntry::day, "Ошибка ввода даты", 3 },
        { &ClockEntry::month, "Ошибка ввода месяца", 4 },
        { &ClockEntry::year, "Ошибка ввода года", 5 },
    };
    // Distinct values, so a field kept from the previous record can be told apart from one taken
    // from the entry.
    const ClockData before { 41, 42, 43, 44, 45, 46, 47 };
    const std::int16_t ClockData::*inOrder[] = { &ClockData::Hour, &ClockData::Minute, &ClockData::Second,
        &ClockData::Day, &ClockData::Month, &ClockData::Year };
    // The values a fully valid entry stores; fields read before the refused one must match these.
    const ClockData typed = CheckClockInput(wednesdayFourteenthFebruary(), ClockData {}).stored;
    // Empty text, letters only, and a number followed by a letter must all refuse.
    for (const char* bad : { "", "abc", "12a" }) {
        for (const Case& c : cases) {
            ClockEntry entry = wednesdayFourteenthFebruary();
            entry.*c.text = QString::fromLatin1(bad);
            const auto check = CheckClockInput(entry, before);
            EXPECT_EQ(check.refusal, QString::fromUtf8(c.message)) << bad;
            // Field i was read before the refusal when i < fieldsTaken. For a refused minute
            // (fieldsTaken 1), only Hour comes from the entry and the other five keep the previous
            // record's values.
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(check.stored.*inOrder[i], i < c.fieldsTaken ? typed.*inOrder[i] : before.*inOrder[i])
                    << c.message << " field " << i;
            // Even a refused year leaves the day of the week as before, so that field is not
            // stored while any text field refuses.
            EXPECT_EQ(check.stored.DayOfWeek, before.DayOfWeek) << c.message;
        }
    }
}

// Both minute and year are bad; the earlier field in reading order, the minute, gives the message.
TEST(CheckClockInput, RefusalsComeInFieldOrder)
{
    ClockEntry entry = wednesdayFourteenthFebruary();
    entry.year = "";
    entry.minute = "x";
    EXPECT_EQ(CheckClockInput(entry, ClockData {}).refusal, "Ошибка ввода минут");
}

// Without a chosen weekday, the fifth register carries FF FF instead of an index, and the rest
// match the worked example.
TEST(CheckClockInput, NoDayOfWeekSelectedIsWrittenAsFFFF)
{
    ClockEntry entry = wednesdayFourteenthFebruary();
    entry.dayOfWeekIndex = kNoSelection;
    const auto check = CheckClockInput(entry, ClockData {});
    ASSERT_TRUE(check.accepted());
    EXPECT_EQ(hexOf(EncodeClock(check.stored)), "00 05 00 07 00 09 00 0E FF FF 00 02 07 DE");
}

// ---- communication parameters ----

CommParamsEntry exampleCommParams()
{
    // A valid communication entry that the tests spoil one field at a time.
    CommParamsEntry e;
    e.networkNumber = "1";
    e.speedIndex = 4;
    e.dataBitsIndex = 0;
    e.parityIndex = 0;
    e.stopBitsIndex = 0;
    e.tcpPort = "502";
    e.ipAddress = "192.168.0.10";
    e.timeoutIndex = 5;
    return e;
}

TEST(CheckCommParamsInput, GoodEntryBecomesTheRegistersOfTheExample)
{
    const auto check = CheckCommParamsInput(exampleCommParams(), CommParams {});
    ASSERT_TRUE(check.accepted());
    EXPECT_EQ(hexOf(EncodeCommParams(check.stored)), "00 01 05 04 00 00 00 00 00 00 01 F6 A8 C0 0A 00");
}

// The number is reduced to 16 bits first and then must not exceed 255. So 65541 wraps to 5 and is
// accepted, while -1 wraps to 65535 and is refused.
TEST(CheckCommParamsInput, NetworkNumberIsReducedTo16BitsAndAtMost255)
{
    struct Case {
        const char* typed;
        bool accepted;
        std::uint16_t stored;
    };
    const Case cases[] = {
        { "255", true, 255 },
        { "0", true, 0 },
        { "65541", true, 5 }, // 65536 + 5
        { "256", false, 0 },
        { "-1", false, 0 }, // 65535
        { "", false, 0 },
        { "abc", false, 0 },
    };
    // Accepted cases compare the stored number; refused ones compare only the message, since the
    // stored record is not what these cases examine.
    for (const Case& c : cases) {
        CommParamsEntry entry = exampleCommParams();
        entry.networkNumber = QString::fromLatin1(c.typed);
        const auto check = CheckCommParamsInput(entry, CommParams {});
        EXPECT_EQ(check.accepted(), c.accepted) << c.typed;
        if (c.accepted)
            EXPECT_EQ(check.stored.NetworkNumber, c.stored) << c.typed;
        else
            EXPECT_EQ(check.refusal, "Ошибка ввода сетевого номера") << c.typed;
    }
}

// The port gets the same 16-bit reduction but no range limit: 66038 becomes 502, and -1 becomes
// 65535 and is still accepted.
TEST(CheckCommParamsInput, PortIsReducedTo16Bits)
{
    CommParamsEntry entry = exampleCommParams();
    entry.tcpPort = "66038"; // 65536 + 502
    EXPECT_EQ(CheckCommParamsInput(entry, CommParams {}).stored.TcpPort, 502);
    entry.tcpPort = "-1";
    EXPECT_EQ(CheckCommParamsInput(entry, CommParams {}).stored.TcpPort, 65535);
}

// The cases fix the address syntax: exactly four dot-separated parts, each 0..255. A leading 0
// reads as octal (010 is 8), so 08 is refused, and 0x reads as hex. Blanks between parts, negative
// parts and the 20-character padded text are refused.
TEST(CheckCommParamsInput, IpAddressTexts)
{
    struct Case {
        const char* typed;
        bool accepted;
        std::array<std::uint8_t, 4> octets;
    };
    const Case cases[] = {
        { "192.168.0.10", true, { 192, 168, 0, 10 } }, { "192 168 0 10", false, {} },
        { "010.0.0.1", true, { 8, 0, 0, 1 } }, { "0x0A.0.0.1", true, { 10, 0, 0, 1 } }, { "1.2.3.4.5", false, {} },
        { "192.168.08.1", false, {} }, { "1.2.3", false, {} }, { "", false, {} }, { "256.1.1.1", false, {} },
        { "-1.0.0.0", false, {} }, { "    192.168.000.0010", false, {} }, // 20 characters
    };
    // Each case changes only the address from the valid base.
    for (const Case& c : cases) {
        CommParamsEntry entry = exampleCommParams();
        entry.ipAddress = QString::fromLatin1(c.typed);
        const auto check = CheckCommParamsInput(entry, CommParams {});
        EXPECT_EQ(check.accepted(), c.accepted) << c.typed;
        if (c.accepted)
            EXPECT_EQ(check.stored.IpAddress, c.octets) << c.typed;
        else
            EXPECT_EQ(check.refusal, "Ошибка ввода ip-адреса") << c.typed;
    }
}

// Each refusal must leave the field just before the bad one with its entry value and the bad field
// itself with the previous record's value.
TEST(CheckCommParamsInput, EachRefusalKeepsTheFieldsBeforeIt)
{
    // Fields are set to 9 (and distinct values for the rest) so a field untouched by the check
    // stands out against the base entry's values.
    CommParams before;
    before.NetworkNumber = 77;
    before.SpeedIndex = 1;
    before.DataBitsIndex = 9;
    before.ParityIndex = 9;
    before.StopBitsIndex = 9;
    before.TcpPort = 9;
    before.IpAddress = { 9, 9, 9, 9 };
    before.TimeoutIndex = 2;

    struct Case {
        const char* message;
        std::function<void(CommParamsEntry&)> spoil;
        std::function<bool(const CommParams&)> storedSoFar;
    };
    const Case cases[] = {
        { "Ошибка ввода скорости обмена", [](CommParamsEntry& e) { e.speedIndex = kNoSelection; },
            [](const CommParams& p) { return p.NetworkNumber == 1 && p.SpeedIndex == 1; } },
        { "Ошибка ввода числа бит данных", [](CommParamsEntry& e) { e.dataBitsIndex = kNoSelection; },
            [](const CommParams& p) { return p.SpeedIndex == 4 && p.DataBitsIndex == 9; } },
        { "Ошибка ввода бита четности", [](CommParamsEntry& e) { e.parityIndex = kNoSelection; },
            [](const CommParams& p) { return p.DataBitsIndex == 0 && p.ParityIndex == 9; } },
        { "Ошибка ввода числа стоп-бит", [](CommParamsEntry& e) { e.stopBitsIndex = kNoSelection; },
            [](const CommParams& p) { return p.ParityIndex == 0 && p.StopBitsIndex == 9; } },
        { "Ошибка ввода номера порта", [](CommParamsEntry& e) { e.tcpPort = "5o2"; },
            [](const CommParams& p) { return p.StopBitsIndex == 0 && p.TcpPort == 9; } },
        { "Ошибка ввода ip-адреса", [](CommParamsEntry& e) { e.ipAddress = "1.2.3"; },
            [](const CommParams& p) {
                // The port was read before the address, so it holds the entry's 502, while the
                // address refusal keeps the previous record's 9.9.9.9.
                return p.TcpPort == 502 && p.IpAddress == std::array<std::uint8_t, 4> { 9, 9, 9, 9 };
            } },
        { "Ошибка ввода таймаута", [](CommParamsEntry& e) { e.timeoutIndex = kNoSelection; },
            [](const CommParams& p) { return p.IpAddress[0] == 192 && p.TimeoutIndex == 2; } },
    };
    // Each case spoils one field of a fresh base entry, then checks the message and the record
    // state it left behind.
    for (const Case& c : cases) {
        CommParamsEntry entry = exampleCommParams();
        c.spoil(entry);
        const auto check = CheckCommParamsInput(entry, before);
        EXPECT_EQ(check.refusal, QString::fromUtf8(c.message));
        EXPECT_TRUE(c.storedSoFar(check.stored)) << c.message;
    }
}

// ---- configuration ----

ConfigEntry workedConfigEntry()
{
    // A valid configuration entry; its encoded registers are compared byte for byte in the worked
    // example test.
    ConfigEntry e;
    e.serialNumber = "1234";
    e.diameterIndex = 2; // "50"
    e.conversionCoefficient = "1";
    e.maxFlow = "50";
    e.digitCountIndex = 2;
    e.frequencyCorrection = "0";
    e.transitionFrequency = "0";
    e.zeroOffsetVoltage = "0";
    e.divisionIndex = 0; // "2"
    e.channelIndex = 0; // "1"
    e.minFrequency = "0";
    e.captureCyclesIndex = 3;
    e.probePulseIndex = 0; // "18 В"
    e.sensitivityIndex = 1; // "7 мВ"
    e.displayOffIndex = 0; // "Никогда"
    e.maxPressure = "16";
    return e;
}

const QChar kComma = QLatin1Char(',');

TEST(CheckConfigInput, WorkedExampleBecomesTheTwentyThreeRegisters)
{
    const auto check = CheckConfigInput(workedConfigEntry(), ConfigWriteData {}, kComma);
    ASSERT_TRUE(check.accepted()) << check.refusal.toStdString();
    // The floats are big-endian IEEE 754: coefficient 1 is 3F 80 00 00, maximum flow 50 is 42 48
    // 00 00, and maximum pressure 16 is 41 80 00 00. Serial number 1234 is 04 D2. The zero texts
    // give all-zero floats.
    EXPECT_EQ(hexOf(EncodeConfig(check.stored)),
        HexOf(Raw("3F 80 00 00 42 48 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                  "00 03 00 02 00 02 00 01 00 00 00 02 04 D2 00 00 00 01 41 80 00 00")));
}

// Any integer is accepted and wrapped to 16 bits, so -1 stores 65535 and 65536 stores 0. There is
// no range check.
TEST(CheckConfigInput, SerialNumberIsAnyIntegerReducedTo16Bits)
{
    struct Case {
        const char* typed;
        bool accepted;
        std::uint16_t stored;
    };
    const Case cases[] = {
        { "-1", true, 65535 },
        { "65536", true, 0 },
        { "1234", true, 1234 },
        { "12a", false, 0 },
        { "", false, 0 },
    };
    // The previous record holds 4321 so a refusal can be seen leaving it untouched.
    for (const Case& c : cases) {
        ConfigEntry entry = workedConfigEntry();
        entry.serialNumber = QString::fromLatin1(c.typed);
        ConfigWriteData before;
        before.SerialNumber = 4321;
        const auto check = CheckConfigInput(entry, before, kComma);
        EXPECT_EQ(check.accepted(), c.accepted) << c.typed;
        if (c.accepted) {
            EXPECT_EQ(check.stored.SerialNumber, c.stored) << c.typed;
        } else {
            EXPECT_EQ(check.refusal, "Ошибка ввода заводского номера") << c.typed;
            // The serial number is read first, so refusing it leaves the whole record exactly as
            // before.
            EXPECT_EQ(check.stored, before) << c.typed;
        }
    }
}

// A default entry has empty texts, so a write before any read stops at the first field.
TEST(CheckConfigInput, WritingBeforeAnyReadStopsAtTheSerialNumber)
{
    const auto check = CheckConfigInput(ConfigEntry {}, ConfigWriteData {}, kComma);
    EXPECT_EQ(check.refusal, "Ошибка ввода заводского номера");
}

// Each spoilt field refuses with its own message, whether it is a bad list index, empty text, a
// letter, an extra separator, a dangling exponent or the wrong separator.
TEST(CheckConfigInput, EachFieldHasItsMessageInItsOrder)
{
    struct Case {
        const char* message;
        std::function<void(ConfigEntry&)> spoil;
    };
    const Case cases[] = {
        { "Ошибка ввода условного диаметра", [](ConfigEntry& e) { e.diameterIndex = kNoSelection; } },
        { "Ошибка ввода коэффициента преобразования", [](ConfigEntry& e) { e.conversionCoefficient = ""; } },
        { "Ошибка ввода максимального расхода", [](ConfigEntry& e) { e.maxFlow = "5O"; } },
        { "Ошибка ввода числа разрядов", [](ConfigEntry& e) { e.digitCountIndex = kNoSelection; } },
        { "Ошибка ввода коррекции частоты", [](ConfigEntry& e) { e.frequencyCorrection = "x"; } },
        { "Ошибка ввода переходной частоты", [](ConfigEntry& e) { e.transitionFrequency = "1,2,3"; } },
        { "Ошибка ввода смещения нуля", [](ConfigEntry& e) { e.zeroOffsetVoltage = "1e"; } },
        { "Ошибка ввода коэффициента деления", [](ConfigEntry& e) { e.divisionIndex = kNoSelection; } },
        { "Ошибка ввода числа каналов", [](ConfigEntry& e) { e.channelIndex = kNoSelection; } },
        { "Ошибка ввода минимальной частоты", [](ConfigEntry& e) { e.minFrequency = ""; } },
        { "Ошибка ввода числа циклов захвата", [](ConfigEntry& e) { e.captureCyclesIndex = kNoSelection; } },
        { "Ошибка ввода вида зондирующего импульса", [](ConfigEntry& e) { e.probePulseIndex = kNoSelection; } },
        { "Ошибка ввода чувствительности", [](ConfigEntry& e) { e.sensitivityIndex = kNoSelection; } },
        { "Ошибка ввода параметров отключения дисплея", [](ConfigEntry& e) { e.displayOffIndex = kNoSelection; } },
        { "Ошибка ввода максимального давления",
            [](ConfigEntry& e) { e.maxPressure = "16.0"; } }, // not the user's separator
    };
    // Each case starts from the valid base so only the spoilt field can cause the refusal.
    for (const Case& c : cases) {
        ConfigEntry entry = workedConfigEntry();
        c.spoil(entry);
        EXPECT_EQ(CheckConfigInput(entry, ConfigWriteData {}, kComma).refusal, QString::fromUtf8(c.message));
    }
    // Two bad fields: the earlier one speaks.
    ConfigEntry both = workedConfigEntry();
    // Maximum pressure is read after maximum flow, so only the flow message may appear.
    both.maxPressure = "";
    both.maxFlow = "";
    EXPECT_EQ(CheckConfigInput(both, ConfigWriteData {}, kComma).refusal, "Ошибка ввода максимального расхода");
}

// Minimum frequency is empty, so fields read before it hold entry values and those after it keep
// the previous record's 9s.
TEST(CheckConfigInput, EmptyMinimumFrequencyKeepsEarlierFieldsStoredAndLaterOnesAsBefore)
{
    ConfigEntry entry = workedConfigEntry();
    entry.minFrequency = "";
    entry.transitionFrequency = "150,5";
    ConfigWriteData before;
    before.MinFrequency = 9;
    before.CaptureCycles = 9;
    before.MaxPressure = 9;
    // ChannelCount is 9 here but comes back as 1, which shows the channel count is read before the
    // minimum frequency.
    before.ChannelCount = 9;
    const auto check = CheckConfigInput(entry, before, kComma);
    EXPECT_EQ(check.refusal, "Ошибка ввода минимальной частоты");
    EXPECT_EQ(check.stored.SerialNumber, 1234);
    // 150,5 with the comma separator parses to exactly 150.5f, which float can hold exactly, so
    // exact equality is safe to test.
    EXPECT_EQ(check.stored.TransitionFrequency, 150.5f);
    EXPECT_EQ(check.stored.DivisionCoefficient, 2);
    EXPECT_EQ(check.stored.ChannelCount, 1);
    EXPECT_EQ(check.stored.MinFrequency, 9.0f);
    EXPECT_EQ(check.stored.CaptureCycles, 9);
    EXPECT_EQ(check.stored.MaxPressure, 9.0f);
}

// Checks that the minimum-frequency register takes its own text: 2,5 becomes 2.5f, which is 40 20
// 00 00 in big-endian IEEE 754.
TEST(CheckConfigInput, MinimumFrequencyComesFromItsOwnField)
{
    ConfigEntry entry = workedConfigEntry();
    entry.minFrequency = "2,5";
    const auto check = CheckConfigInput(entry, ConfigWriteData {}, kComma);
    ASSERT_TRUE(check.accepted());
    // The encoded write block of the accepted record; its bytes are sliced below by offset.
    const ConfigWriteImage image = EncodeConfig(check.stored);
    // Registers 0x0017-0x0018 are bytes 16-19 of the write block.
    EXPECT_EQ(HexOf(Raw({ image.begin() + 16, image.begin() + 20 })), "40 20 00 00");
}

// Index 30 stores division coefficient 32 and channel index 1 stores 2, so those lists are offset
// by 2 and 1. Sensitivity and diameter store the raw index, even for an empty list item.
TEST(CheckConfigInput, ListIndexesAreTakenWithTheirOffsetsAndEmptyItemsCount)
{
    ConfigEntry entry = workedConfigEntry();
    entry.divisionIndex = 30; // "32"
    entry.channelIndex = 1; // "2"
    entry.sensitivityIndex = 5; // an empty item
    entry.diameterIndex = 18; // an empty item
    const auto check = CheckConfigInput(entry, ConfigWriteData {}, kComma);
    ASSERT_TRUE(check.accepted());
    EXPECT_EQ(check.stored.DivisionCoefficient, 32);
    EXPECT_EQ(check.stored.ChannelCount, 2);
    EXPECT_EQ(check.stored.SensitivityIndex, 5);
    EXPECT_EQ(check.stored.DiameterIndex, 18);
}

// Cases show only the given separator is a decimal point. A sign, exponent, missing integer or
// fraction digits and surrounding blanks are accepted. Inner blanks, inf, nan, hex, overflow
// beyond float range and text without digits are refused. Underflow gives 0.
TEST(StrToFloat, AcceptsTheUsersSeparatorOnly)
{
    struct Case {
        const char* text;
        char point;
        bool accepted;
        float value;
    };
    const Case cases[] = {
        { "0,1", ',', true, 0.1f },
        { "0.1", '.', true, 0.1f },
        { "0.1", ',', false, 0 },
        { "0,1", '.', false, 0 },
        { " -1,5e2 ", ',', true, -150.0f },
        { "+2,5E-1", ',', true, 0.25f },
        { "1,", ',', true, 1.0f },
        { ",5", ',', true, 0.5f },
        { "7", ',', true, 7.0f },
        { "3,4028234e38", ',', true, 3.4028234e38f },
        { "1e39", ',', false, 0 }, // beyond the float range
        { "-1e39", ',', false, 0 },
        { "1e-50", ',', true, 0.0f }, // below it: nearest float
        { "", ',', false, 0 },
        { "   ", ',', false, 0 },
        { ",", ',', false, 0 },
        { "-", ',', false, 0 },
        { "e5", ',', false, 0 },
        { "1e", ',', false, 0 },
        { "1e+", ',', false, 0 },
        { "1,2,3", ',', false, 0 },
        { "12a", ',', false, 0 },
        { "inf", ',', false, 0 },
        { "nan", ',', false, 0 },
        { "0x10", ',', false, 0 },
        { "1 000", ',', false, 0 },
    };
    for (const Case& c : cases) {
        // The case's char is passed as the user's separator.
        const std::optional<float> value = StrToFloat(QString::fromLatin1(c.text), QLatin1Char(c.point));
        EXPECT_EQ(value.has_value(), c.accepted) << '"' << c.text << "\" with " << c.point;
        // The value is compared only when it exists, so a wrong refusal is reported once above
        // instead of dereferencing an empty optional.
        if (c.accepted && value) {
            EXPECT_EQ(*value, c.value) << c.text;
        }
    }
}

TEST(StrToFloat, GivesTheNearestFloat)
{
    // 16777217 lies between two floats; ties go to the even one, 16777216.
    EXPECT_EQ(StrToFloat("16777217", QLatin1Char(',')), 16777216.0f);
    // Above 2^24 floats are 2 apart, so 16777219 is halfway between 16777218 and 16777220; the tie
    // goes to 16777220, whose mantissa is even.
    EXPECT_EQ(StrToFloat("16777219", QLatin1Char(',')), 16777220.0f);
    // The sign of -0 survives parsing, which equality with 0.0f could not show.
    EXPECT_TRUE(std::signbit(*StrToFloat("-0", QLatin1Char(','))));
}

// ---- the refused field ----

// Each refusal names the control the window puts the operator on, whatever its text.
struct RefusedFieldCase {
    // The refusal message expected from the spoilt entry.
    const char* message;
    // The name of the control the refusal must point at.
    const char* field;
    std::function<EntryCheck<int>()> check; // the entry check with only this field spoilt
};

// Drops the stored record (replaced by 0) so checks of different record types fit one table of
// cases.
template <typename Record> EntryCheck<int> Verdict(const EntryCheck<Record>& check)
{
    return { 0, check.refusal, check.field };
}

// Spoils a copy of the valid clock base and checks it against an empty previous record;
// captureless lambdas convert to this function pointer.
EntryCheck<int> ClockWith(void (*spoil)(ClockEntry&))
{
    ClockEntry entry = wednesdayFourteenthFebruary();
    spoil(entry);
    return Verdict(CheckClockInput(entry, ClockData {}));
}

// Same as ClockWith, for a communication entry.
EntryCheck<int> CommWith(void (*spoil)(CommParamsEntry&))
{
    CommParamsEntry entry = exampleCommParams();
    spoil(entry);
    return Verdict(CheckCommParamsInput(entry, CommParams {}));
}

// Same as ClockWith, for a configuration entry, with the comma separator.
EntryCheck<int> ConfigWith(void (*spoil)(ConfigEntry&))
{
    ConfigEntry entry = workedConfigEntry();
    spoil(entry);
    return Verdict(CheckConfigInput(entry, ConfigWriteData {}, kComma));
}

TEST(EntryRefusal, NamesTheFieldAtFault)
{
    // One case per field of the three entry kinds, each spoilt so that field is the first to
    // refuse.
    const RefusedFieldCase cases[] = {
        { "Ошибка ввода часа", "Hour_Edit", [] { return ClockWith([](ClockEntry& e) { e.hour = "x"; }); } },
        { "Ошибка ввода минут", "Min_Edit", [] { return ClockWith([](ClockEntry& e) { e.minute = ""; }); } },
        { "Ошибка ввода секунд", "Sec_Edit", [] { return ClockWith([](ClockEntry& e) { e.second = "5c"; }); } },
        { "Ошибка ввода даты", "Day_Edit", [] { return ClockWith([](ClockEntry& e) { e.day = "-"; }); } },
        { "Ошибка ввода месяца", "Month_Edit", [] { return ClockWith([](ClockEntry& e) { e.month = "II"; }); } },
        { "Ошибка ввода года", "Year_Edit", [] { return ClockWith([](ClockEntry& e) { e.year = "20x4"; }); } },
        { "Ошибка ввода сетевого номера", "Edit3",
            [] { return CommWith([](CommParamsEntry& e) { e.networkNumber = "256"; }); } },
        { "Ошибка ввода скорости обмена", "ComboBox2",
            [] { return CommWith([](CommParamsEntry& e) { e.speedIndex = kNoSelection; }); } },
        { "Ошибка ввода числа бит данных", "ComboBox3",
            [] { return CommWith([](CommParamsEntry& e) { e.dataBitsIndex = kNoSelection; }); } },
        { "Ошибка ввода бита четности", "ComboBox4",
            [] { return CommWith([](CommParamsEntry& e) { e.parityIndex = kNoSelection; }); } },
        { "Ошибка ввода числа стоп-бит", "ComboBox5",
            [] { return CommWith([](CommParamsEntry& e) { e.stopBitsIndex = kNoSelection; }); } },
        { "Ошибка ввода номера порта", "Edit2",
            [] { return CommWith([](CommParamsEntry& e) { e.tcpPort = "5o2"; }); } },
        { "Ошибка ввода ip-адреса", "Edit1",
            [] { return CommWith([](CommParamsEntry& e) { e.ipAddress = "1.2.3"; }); } },
        { "Ошибка ввода таймаута", "ComboBox13",
            [] { return CommWith([](CommParamsEntry& e) { e.timeoutIndex = kNoSelection; }); } },
        { "Ошибка ввода заводского номера", "Edit4",
            [] { return ConfigWith([](ConfigEntry& e) { e.serialNumber = "N1"; }); } },
        { "Ошибка ввода условного диаметра", "ComboBox11",
            [] { return ConfigWith([](ConfigEntry& e) { e.diameterIndex = kNoSelection; }); } },
        { "Ошибка ввода коэффициента преобразования", "Edit5",
            [] { return ConfigWith([](ConfigEntry& e) { e.conversionCoefficient = ""; }); } },
        { "Ошибка ввода максимального расхода", "Edit6",
            [] { return ConfigWith([](ConfigEntry& e) { e.maxFlow = "5O"; }); } },
        { "Ошибка ввода числа разрядов", "ComboBox10",
            [] { return ConfigWith([](ConfigEntry& e) { e.digitCountIndex = kNoSelection; }); } },
        { "Ошибка ввода коррекции частоты", "Edit8",
            [] { return ConfigWith([](ConfigEntry& e) { e.frequencyCorrection = "x"; }); } },
        { "Ошибка ввода переходной частоты", "Edit9",
            [] { return ConfigWith([](ConfigEntry& e) { e.transitionFrequency = "1,2,3"; }); } },
        { "Ошибка ввода смещения нуля", "Edit10",
            [] { return ConfigWith([](ConfigEntry& e) { e.zeroOffsetVoltage = "1e"; }); } },
        { "Ошибка ввода коэффициента деления", "ComboBox1",
            [] { return ConfigWith([](ConfigEntry& e) { e.divisionIndex = kNoSelection; }); } },
        { "Ошибка ввода числа каналов", "ComboBox6",
            [] { return ConfigWith([](ConfigEntry& e) { e.channelIndex = kNoSelection; }); } },
        { "Ошибка ввода минимальной частоты", "Edit11",
            [] { return ConfigWith([](ConfigEntry& e) { e.minFrequency = ""; }); } },
        { "Ошибка ввода числа циклов захвата", "ComboBox7",
            [] { return ConfigWith([](ConfigEntry& e) { e.captureCyclesIndex = kNoSelection; }); } },
        { "Ошибка ввода вида зондирующего импульса", "ComboBox8",
            [] { return ConfigWith([](ConfigEntry& e) { e.probePulseIndex = kNoSelection; }); } },
        { "Ошибка ввода чувствительности", "ComboBox9",
            [] { return ConfigWith([](ConfigEntry& e) { e.sensitivityIndex = kNoSelection; }); } },
        { "Ошибка ввода параметров отключения дисплея", "ComboBox12",
            [] { return ConfigWith([](ConfigEntry& e) { e.displayOffIndex = kNoSelection; }); } },
        { "Ошибка ввода максимального давления", "Edit7",
            [] { return ConfigWith([](ConfigEntry& e) { e.maxPressure = "16.0"; }); } },
    };
    // ASSERT_NE stops the case before EXPECT_STREQ would compare a null field name.
    for (const RefusedFieldCase& c : cases) {
        const EntryCheck<int> check = c.check();
        EXPECT_EQ(check.refusal, QString::fromUtf8(c.message));
        ASSERT_NE(check.field, nullptr) << c.message;
        EXPECT_STREQ(check.field, c.field) << c.message;
    }
}

// An accepted entry of each kind leaves the field name null.
TEST(EntryRefusal, AnAcceptedEntryNamesNoField)
{
    EXPECT_EQ(CheckClockInput(wednesdayFourteenthFebruary(), ClockData {}).field, nullptr);
    EXPECT_EQ(CheckCommParamsInput(exampleCommParams(), CommParams {}).field, nullptr);
    EXPECT_EQ(CheckConfigInput(workedConfigEntry(), ConfigWriteData {}, kComma).field, nullptr);
}

} // namespace
