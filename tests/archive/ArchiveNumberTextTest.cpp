// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/ArchiveNumberText.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cfloat>
#include <climits>
#include <cmath>
#include <limits>

namespace {

// One formatting case: the raw difference, the selector that TotalDecimals turns into a decimal
// count, and the expected text.
struct TotalCase {
    const char* name;
    std::int64_t difference;
    std::uint16_t selector;
    const char* text;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const TotalCase& c, std::ostream* out)
{
    *out << c.name;
}

class TotalDifferenceTextTest : public ::testing::TestWithParam<TotalCase> { };

TEST_P(TotalDifferenceTextTest, PrintsTheDifferenceAsOneNumber)
{
    const TotalCase& c = GetParam();
    // The selector always goes through TotalDecimals first. The cases show that 0, 1 and 2 give
    // that many decimals, while 5 and 65535 both give two.
    EXPECT_EQ(TotalDifferenceText(c.difference, TotalDecimals(c.selector)), c.text);
}

// The text is right-aligned to nine characters plus the point and the decimals. For example, 333
// with two decimals gives eight blanks then 3.33, twelve characters in all. Wider values such as
// 123456789012 are printed whole without padding, and a negative value puts its sign before a
// leading zero, as in -0.07.
INSTANTIATE_TEST_SUITE_P(Totals, TotalDifferenceTextTest,
    ::testing::Values(TotalCase { "SevenTwoDecimals", 7, 2, "        0.07" },
        TotalCase { "SevenOneDecimal", 7, 1, "        0.7" }, TotalCase { "SevenNoDecimals", 7, 0, "        7" },
        TotalCase { "SelectorFiveMeansTwo", 7, 5, "        0.07" },
        TotalCase { "SelectorMaxMeansTwo", 333, 65535, "        3.33" },
        TotalCase { "WorkedExample", 333, 2, "        3.33" }, TotalCase { "Zero", 0, 2, "        0.00" },
        TotalCase { "TenHundredths", 10, 2, "        0.10" },
        TotalCase { "WiderThanNine", 123456789012LL, 2, "1234567890.12" },
        TotalCase { "NegativeOneDecimal", -15, 1, "       -1.5" },
        TotalCase { "NegativeBelowOne", -5, 1, "       -0.5" },
        TotalCase { "NegativeTwoDecimals", -7, 2, "       -0.07" },
        TotalCase { "NegativeNoDecimals", -15, 0, "      -15" },
        TotalCase { "SmallestInt64", INT64_MIN, 2, "-92233720368547758.08" },
        TotalCase { "LargestInt64", INT64_MAX, 0, "9223372036854775807" }),
    [](const ::testing::TestParamInfo<TotalCase>& info) { return std::string(info.param.name); });

// Differences wrap as two's complement rather than overflowing. INT64_MIN minus INT64_MAX gives 1,
// and the 32-bit work-time difference wraps the same way.
TEST(TotalDifference, WrapsLikeTheCountersInsteadOfOverflowing)
{
    EXPECT_EQ(TotalDifference(789, 456), 333);
    EXPECT_EQ(TotalDifference(456, 789), -333);
    EXPECT_EQ(TotalDifference(INT64_MIN, INT64_MAX), 1);
    EXPECT_EQ(WorkTimeDifference(3600, 0), 3600);
    EXPECT_EQ(WorkTimeDifference(INT32_MIN, INT32_MAX), 1);
}

// One work-time case: a signed count of seconds and the expected hours text.
struct HoursCase {
    const char* name;
    std::int32_t seconds;
    const char* text;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const HoursCase& c, std::ostream* out)
{
    *out << c.name;
}

class WorkHoursTextTest : public ::testing::TestWithParam<HoursCase> { };

// Hundredths of an hour are cut toward zero, not rounded. 35 s is about 0.0097 h and prints 0.00,
// 36 s is exactly 0.01 h, and 3599 s prints 0.99. The text is at least eight characters wide.
TEST_P(WorkHoursTextTest, PrintsHoursAndHundredthsCutOff)
{
    EXPECT_EQ(WorkHoursText(GetParam().seconds), GetParam().text);
}

// INT32_MIN seconds is about -596523.2356 h and prints -596523.23, so truncation also runs toward
// zero for negative values.
INSTANTIATE_TEST_SUITE_P(WorkTime, WorkHoursTextTest,
    ::testing::Values(HoursCase { "OneHour", 3600, "    1.00" }, HoursCase { "JustUnderAnHour", 3599, "    0.99" },
        HoursCase { "QuarterHour", 900, "    0.25" }, HoursCase { "ThirtyFiveSeconds", 35, "    0.00" },
        HoursCase { "ThirtySixSeconds", 36, "    0.01" }, HoursCase { "Zero", 0, "    0.00" },
        HoursCase { "ManyHours", 123456 * 3600 + 1800, "123456.50" },
        HoursCase { "NegativeQuarterHour", -900, "   -0.25" }, HoursCase { "NegativeHour", -3600, "   -1.00" },
        HoursCase { "SmallestInt32", INT32_MIN, "-596523.23" }),
    [](const ::testing::TestParamInfo<HoursCase>& info) { return std::string(info.param.name); });

// One pressure case: the float value and its expected text, at least five characters wide.
struct PressureCase {
    const char* name;
    float pressure;
    const char* text;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const PressureCase& c, std::ostream* out)
{
    *out << c.name;
}

class PressureTextTest : public ::testing::TestWithParam<PressureCase> { };

TEST_P(PressureTextTest, PrintsTwoDecimalsInFiveCharacters)
{
    // Rounds to two decimals, with halves going away from zero. 0.125 is exact in a float, so it
    // gives 0.13 and -0.125 gives -0.13, while 0.1149999 lies below the half and gives 0.11.
    EXPECT_EQ(PressureText(GetParam().pressure), GetParam().text);
}

// NaN prints NAN without a sign even when negative, while negative infinity keeps its minus.
// FLT_MAX prints every integer digit, so the width is only a minimum.
INSTANTIATE_TEST_SUITE_P(Pressure, PressureTextTest,
    ::testing::Values(PressureCase { "WorkedExample", 3.5f, " 3.50" }, PressureCase { "Zero", 0.0f, " 0.00" },
        PressureCase { "Wide", 1234.567f, "1234.57" }, PressureCase { "Negative", -2.25f, "-2.25" },
        PressureCase { "TieRoundsAwayFromZero", 0.125f, " 0.13" },
        PressureCase { "TieOfThreeEighths", 2.375f, " 2.38" },
        PressureCase { "NegativeTieRoundsAwayFromZero", -0.125f, "-0.13" },
        PressureCase { "NotATieRoundsToNearest", 0.1149999f, " 0.11" },
        PressureCase { "NearestWhenAboveHalf", 0.126f, " 0.13" },
        PressureCase { "NotANumber", std::numeric_limits<float>::quiet_NaN(), "  NAN" },
        PressureCase { "NegativeNotANumber", -std::numeric_limits<float>::quiet_NaN(), "  NAN" },
        PressureCase { "Infinity", std::numeric_limits<float>::infinity(), "  INF" },
        PressureCase { "NegativeInfinity", -std::numeric_limits<float>::infinity(), " -INF" },
        PressureCase { "Largest", FLT_MAX, "340282346638528859811704183484516925440.00" }),
    [](const ::testing::TestParamInfo<PressureCase>& info) { return std::string(info.param.name); });

TEST(HundredthsText, PrintsExactlyTwoDecimalsInAtLeastFourCharacters)
{
    // The argument is a count of hundredths: 1234 gives 12.34, and 5 gives 0.05 with a leading
    // zero.
    EXPECT_EQ(HundredthsText(1234), "12.34");
    EXPECT_EQ(HundredthsText(5), "0.05");
    EXPECT_EQ(HundredthsText(0), "0.00");
    EXPECT_EQ(HundredthsText(65535), "655.35");
    EXPECT_EQ(HundredthsText(1235), "12.35");
}

TEST(RecordByteText, PrintsAtLeastTwoDigitsAndNoSign)
{
    // Values below ten get a leading zero; from three digits on, the value prints as it is.
    EXPECT_EQ(RecordByteText(5), "05");
    EXPECT_EQ(RecordByteText(0), "00");
    EXPECT_EQ(RecordByteText(13), "13");
    EXPECT_EQ(RecordByteText(200), "200");
    EXPECT_EQ(RecordByteText(255), "255");
}

TEST(RightAlignedNumber, PadsWithBlanksToTheWidth)
{
    // Blanks pad on the left up to the width, and a value that fills the width, such as 65535 in
    // five, gets no blank.
    EXPECT_EQ(RightAlignedNumber(0, 5), "    0");
    EXPECT_EQ(RightAlignedNumber(1234, 5), " 1234");
    EXPECT_EQ(RightAlignedNumber(65535, 5), "65535");
}

} // namespace
