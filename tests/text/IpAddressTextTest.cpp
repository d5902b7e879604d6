#include "text/IpAddressText.h"

#include <gtest/gtest.h>

namespace {

using Octets = std::array<std::uint8_t, 4>;

struct AcceptedCase {
    const char* text;
    Octets octets;
};

class IpAccepted : public ::testing::TestWithParam<AcceptedCase> { };

TEST_P(IpAccepted, GivesTheOctets)
{
    Octets octets { 9, 9, 9, 9 };
    ASSERT_TRUE(ParseIpAddress(QString::fromUtf8(GetParam().text), octets)) << GetParam().text;
    EXPECT_EQ(octets, GetParam().octets) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(IpAddressText, IpAccepted,
    ::testing::Values(AcceptedCase { "192.168.0.10", { 192, 168, 0, 10 } },
        AcceptedCase { "192.168.0.010", { 192, 168, 0, 8 } }, // a leading 0 means octal
        AcceptedCase { "0x0A.0.0.1", { 10, 0, 0, 1 } }, // 0x means hexadecimal
        AcceptedCase { "0XfF.0377.0.255", { 255, 255, 0, 255 } },
        AcceptedCase { "1.2.3.4.5", { 1, 2, 3, 4 } }, // the rest is ignored
        AcceptedCase { "1.2.3.4abc", { 1, 2, 3, 4 } },
        AcceptedCase { "1.2.3.4\xD0\x96", { 1, 2, 3, 4 } }, // a Cyrillic letter after the fourth number
        AcceptedCase { "  1 . 2 .3. 4", { 1, 2, 3, 4 } }, // blanks and dots both separate
        AcceptedCase { "1 2 3 4", { 1, 2, 3, 4 } }, AcceptedCase { "1..2...3.4", { 1, 2, 3, 4 } },
        AcceptedCase { "+1.+2.+3.+4", { 1, 2, 3, 4 } }, AcceptedCase { "-0.0.0.0", { 0, 0, 0, 0 } },
        AcceptedCase { "08.1.2", { 0, 8, 1, 2 } })); // octal stops at 8, which starts the next number

class IpRefused : public ::testing::TestWithParam<const char*> { };

TEST_P(IpRefused, LeavesTheOctetsAsTheyWere)
{
    Octets octets { 10, 20, 30, 40 };
    EXPECT_FALSE(ParseIpAddress(QString::fromUtf8(GetParam()), octets)) << GetParam();
    EXPECT_EQ(octets, (Octets { 10, 20, 30, 40 })) << GetParam();
}

INSTANTIATE_TEST_SUITE_P(IpAddressText, IpRefused,
    ::testing::Values("192.168.0", // three numbers
        "256.1.1.1", "1.2.3.256", "0x100.0.0.0", "0400.0.0.0", // beyond 255 in each notation
        "-1.2.3.4", "1.2.3.-4", // negative
        "1.2.3.4        0000x", // 20 characters, even with a good start
        "001.002.003.004.0005", // 20 characters
        "1.2.3.99999999999999", // 19 characters, the last number overflows a long
        "", "...", "a.b.c.d", "1.2.\xD0\x96.4", // nothing or a non-digit where a number must stand
        "1.2.0x.4", "-.1.2.3"));

TEST(IpAddressText, NineteenCharactersAreStillRead)
{
    Octets octets {};
    EXPECT_TRUE(ParseIpAddress(QStringLiteral("001.002.003.004.005"), octets));
    EXPECT_EQ(octets, (Octets { 1, 2, 3, 4 }));
}

} // namespace
