// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/IntegerText.h"

#include <gtest/gtest.h>

namespace {

// Blanks around the number, a sign, and either "0x" or "$" for hexadecimal are taken. Leading
// zeros stay decimal: "007" is 7.
TEST(StrToInt, AcceptsSignedDecimalAndHexadecimal)
{
    const std::pair<const char*, std::int32_t> accepted[] = {
        { "0", 0 },
        { "9600", 9600 },
        { "-1", -1 },
        { "+7", 7 },
        { "  42 ", 42 },
        { "0x1F", 31 },
        { "$ff", 255 },
        { "2147483647", 2147483647 },
        { "-2147483648", INT32_MIN },
        { "0xFFFFFFFF", -1 },
        { "007", 7 },
    };
    for (const auto& [text, value] : accepted)
        EXPECT_EQ(StrToInt(std::string_view(text)), value) << text;
}

TEST(StrToInt, RefusesEverythingElse)
{
    // Refused: empty or blank text, trailing or inner junk, a doubled sign, a prefix with no
    // digits, and decimal just past INT32_MAX. Fractions and exponents are refused too.
    for (const char* text : { "", " ", "abc", "12a", "1 2", "--1", "0x", "$", "2147483648", "1.5", "1e3", "0x1G" })
        EXPECT_FALSE(StrToInt(std::string_view(text))) << text;
    EXPECT_FALSE(StrToInt(QStringLiteral("١٢"))); // digits of another script are no digits here
}

} // namespace
