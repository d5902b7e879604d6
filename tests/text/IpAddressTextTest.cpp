// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/IpAddressText.h"

#include <gtest/gtest.h>

namespace {

using Octets = std::array<std::uint8_t, 4>;

struct AcceptedCase {
    const char* name;
    const char* text;
    Octets octets;
};

class IpAccepted : public ::testing::TestWithParam<AcceptedCase> { };

TEST_P(IpAccepted, GivesTheOctets)
{
    // The octets start as 9s, so a parse that leaves one of them untouched shows up.
    Octets octets { 9, 9, 9, 9 };
    ASSERT_TRUE(ParseIpAddress(QString::fromUtf8(GetParam().text), octets)) << GetParam().text;
    EXPECT_EQ(octets, GetParam().octets) << GetParam().text;
}

// A leading zero reads octal and "0x" or "0X" reads hexadecimal, so "010" is 8 and "0377" is
// 3*64+7*8+7 = 255. The 19-character text, padded with blanks, passes, while its 20-character
// counterparts below are refused.
INSTANTIATE_TEST_SUITE_P(IpAddressText, IpAccepted,
    ::testing::Values(AcceptedCase { "Plain", "192.168.0.10", { 192, 168, 0, 10 } },
        AcceptedCase { "LeadingZeroMeansOctal", "192.168.0.010", { 192, 168, 0, 8 } },
        AcceptedCase { "ZeroXMeansHexadecimal", "0x0A.0.0.1", { 10, 0, 0, 1 } },
        AcceptedCase { "AllNotationsAtTheirTop", "0XfF.0377.0.255", { 255, 255, 0, 255 } },
        AcceptedCase { "BlanksAroundNumbersAndDots", "  1 . 2 .3. 4 ", { 1, 2, 3, 4 } },
        AcceptedCase { "TabsAsBlanks", "\t1.2.3.4\t", { 1, 2, 3, 4 } },
        AcceptedCase { "PlusSigns", "+1.+2.+3.+4", { 1, 2, 3, 4 } },
        AcceptedCase { "MinusZero", "-0.0.0.0", { 0, 0, 0, 0 } },
        AcceptedCase { "ZeroesOnly", "0.00.000.0", { 0, 0, 0, 0 } },
        AcceptedCase { "NineteenCharacters", "001.002.003.004    ", { 1, 2, 3, 4 } }),
    [](const ::testing::TestParamInfo<AcceptedCase>& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    const char* text;
};

class IpRefused : public ::testing::TestWithParam<RefusedCase> { };

TEST_P(IpRefused, LeavesTheOctetsAsTheyWere)
{
    // The octets are pre-set, so any write before the refusal shows up.
    Octets octets { 10, 20, 30, 40 };
    EXPECT_FALSE(ParseIpAddress(QString::fromUtf8(GetParam().text), octets)) << GetParam().text;
    EXPECT_EQ(octets, (Octets { 10, 20, 30, 40 })) << GetParam().text;
}

// Refused: a number above 255 in any notation (0x100 and 0400 are both 256), a negative number, 8
// or 9 in an octal number, and other than four numbers. Any separator but one dot each is refused,
// as is junk after the last number.
INSTANTIATE_TEST_SUITE_P(IpAddressText, IpRefused,
    ::testing::Values(RefusedCase { "ThreeNumbers", "192.168.0" }, RefusedCase { "FirstAbove255", "256.1.1.1" },
        RefusedCase { "LastAbove255", "1.2.3.256" }, RefusedCase { "HexadecimalAbove255", "0x100.0.0.0" },
        RefusedCase { "OctalAbove255", "0400.0.0.0" }, RefusedCase { "NegativeFirst", "-1.2.3.4" },
        RefusedCase { "NegativeLast", "1.2.3.-4" },
        RefusedCase { "TwentyCharactersWithAGoodStart", "1.2.3.4        0000x" },
        RefusedCase { "TwentyCharacters", "001.002.003.004.0005" },
        RefusedCase { "LastNumberOverflowsALong", "1.2.3.99999999999999" }, RefusedCase { "Empty", "" },
        RefusedCase { "DotsOnly", "..." }, RefusedCase { "Letters", "a.b.c.d" },
        RefusedCase { "CyrillicLetterForANumber", "1.2.\xD0\x96.4" }, RefusedCase { "ZeroXWithoutDigits", "1.2.0x.4" },
        RefusedCase { "SignWithoutDigits", "-.1.2.3" },
        // What the fuzzer found taken as another address:
        RefusedCase { "EightInAnOctalNumber", "192.168.08.1" }, RefusedCase { "NineInAnOctalNumber", "10.0.09.1" },
        RefusedCase { "PlusSignsAsSeparators", "1+2+3+4" }, RefusedCase { "DoubleDot", "1..2.3.4" },
        RefusedCase { "FiveNumbers", "1.2.3.4.5" }, RefusedCase { "TrailingLetters", "1.2.3.4abc" },
        RefusedCase { "TrailingCyrillicLetter", "1.2.3.4\xD0\x96" }, RefusedCase { "TrailingDot", "1.2.3.4." },
        RefusedCase { "LeadingDot", ".1.2.3.4" }, RefusedCase { "BlanksInsteadOfDots", "1 2 3 4" },
        RefusedCase { "BlankInsideANumber", "1.2.3.1 0" }, RefusedCase { "BlankAfterSign", "+ 1.2.3.4" },
        RefusedCase { "HexadecimalDigitWithoutPrefix", "1.2.3.4f" }, RefusedCase { "CommaSeparator", "1,2,3,4" }),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

struct OctalCase {
    const char* name;
    const char* text;
    bool changes; // a leading zero gives another value than the digits read in decimal
    const char* question; // empty when nothing is asked
};

class IpOctal : public ::testing::TestWithParam<OctalCase> { };

// ReadIpAddress says whether octal reading changed a value. OctalAddressQuestion gives the
// question to show, empty when there is none.
TEST_P(IpOctal, AsksOnlyWhereALeadingZeroChangesTheAddress)
{
    const OctalCase& c = GetParam();
    const std::optional<IpAddressReading> reading = ReadIpAddress(QString::fromUtf8(c.text));
    ASSERT_TRUE(reading.has_value()) << c.text;
    EXPECT_EQ(reading->octalChangesValue, c.changes) << c.text;
    EXPECT_EQ(OctalAddressQuestion(QString::fromUtf8(c.text)), QString::fromUtf8(c.question)) << c.text;
}

// "007" and "000" mean the same in octal and decimal, so nothing is asked. "010" gives 8, not 10,
// so a question is shown. The question quotes the text without the blanks around it. Hexadecimal
// is never asked about.
INSTANTIATE_TEST_SUITE_P(IpAddressText, IpOctal,
    ::testing::Values(OctalCase { "Plain", "127.0.0.10", false, "" },
        OctalCase { "LastOctetOctal", "127.0.0.010", true, "Адрес 127.0.0.010 будет понят как 127.0.0.8. Продолжить?" },
        OctalCase { "TwoOctetsOneChanges", "192.168.001.010", true,
            "Адрес 192.168.001.010 будет понят как 192.168.1.8. Продолжить?" },
        OctalCase { "OctalTopIs255", "0377.0.0.1", true, "Адрес 0377.0.0.1 будет понят как 255.0.0.1. Продолжить?" },
        OctalCase { "BlanksAroundAreNotRepeated", " 10.0.0.012 ", true,
            "Адрес 10.0.0.012 будет понят как 10.0.0.10. Продолжить?" },
        OctalCase { "LeadingZerosThatChangeNothing", "192.168.000.007", false, "" },
        OctalCase { "ZeroesOnly", "0.00.000.0", false, "" },
        OctalCase { "HexadecimalIsNotAskedAbout", "0x0A.0.0.1", false, "" },
        OctalCase { "HexadecimalWithLeadingZeros", "0x00A.0.0.1", false, "" }),
    [](const ::testing::TestParamInfo<OctalCase>& info) { return std::string(info.param.name); });

TEST(IpAddressText, ARefusedTextHasNoReadingAndNoQuestion)
{
    for (const char* text : { "192.168.08.1", "1.2.3", "256.0.0.010", "0400.0.0.1" }) {
        EXPECT_FALSE(ReadIpAddress(QString::fromUtf8(text)).has_value()) << text;
        EXPECT_TRUE(OctalAddressQuestion(QString::fromUtf8(text)).isEmpty()) << text;
    }
}

// Plain decimal without leading zeros, so the result reads the same in every notation.
TEST(IpAddressText, OctetsTextIsPlainDecimal)
{
    EXPECT_EQ(IpOctetsText({ 127, 0, 0, 8 }), "127.0.0.8");
    EXPECT_EQ(IpOctetsText({ 255, 255, 255, 255 }), "255.255.255.255");
}

} // namespace
