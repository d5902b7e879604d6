// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/NumberTexts.h"
#include "QStringPrinter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Every float formatter tested below gets these non-finite values and must give "NAN", "INF" or
// "-INF" for them.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The texts that follow the locale run under both separators; the expected
// texts are written with "." and take the separator under test.
struct Separator {
    const char* name;
    // The separator put in place of each "." of an expected text.
    QChar point;
};

void PrintTo(const Separator& separator, std::ostream* out)
{
    *out << separator.name;
}

// Runs each locale-dependent test once for each separator, so every table is checked with both "."
// and ",".
class LocaleTexts : public ::testing::TestWithParam<Separator> {
protected:
    QChar point() const { return GetParam().point; }
    // Every "." is replaced, so an expected text may use "." only as its decimal point; exponent
    // texts such as "1E+10" have no point and stay the same under both separators.
    QString expect(const char* withPoint) const { return QString::fromUtf8(withPoint).replace('.', point()); }
};

INSTANTIATE_TEST_SUITE_P(Separators, LocaleTexts,
    ::testing::Values(Separator { "Point", QLatin1Char('.') }, Separator { "Comma", QLatin1Char(',') }),
    [](const ::testing::TestParamInfo<Separator>& info) { return std::string(info.param.name); });

TEST_P(LocaleTexts, FlowFollowsTheForwardDecimals)
{
    struct Case {
        float flow;
        std::uint16_t decimals;
        const char* text;
    };
    // Rows by decimals selector: 0 gives no decimals, 1 gives one, and any value above 1 gives
    // two. Halves round away from zero, so 12.5 and 0.125 both round up in magnitude. A negative
    // value that rounds to zero loses its sign. Up to ten integer digits stay in fixed form;
    // eleven switch to exponent form with a signed two-digit exponent.
    const Case cases[] = {
        { 12.6f, 0, "13" },
        { 12.6f, 1, "12.6" },
        { 12.6f, 2, "12.60" },
        { 12.6f, 7, "12.60" }, // any selector above 1 means two decimals
        { 12.5f, 0, "13" }, // ties away from zero
        { -12.5f, 0, "-13" },
        { 0.125f, 2, "0.13" },
        { -0.125f, 2, "-0.13" },
        { 0.0f, 0, "0" },
        { -0.004f, 2, "0.00" }, // no "-0.00"
        { -0.0f, 2, "0.00" },
        { 1234567936.0f, 2, "1234567936.00" }, // ten digits still fixed
        { 9999998976.0f, 0, "9999998976" },
        { 1e10f, 2, "1E+10" }, // eleven integer digits: exponent form
        { -1.5e12f, 2, "-1.500000027E+12" }, // the float holds -1500000026624,
        { kNan, 2, "NAN" },
        { kInf, 2, "INF" },
        { -kInf, 0, "-INF" },
    };
    // The flow and the selector are streamed so that the failing row can be found.
    for (const Case& c : cases)
        EXPECT_EQ(FlowText(c.flow, c.decimals, point()), expect(c.text)) << c.flow << " / " << c.decimals;
}

TEST_P(LocaleTexts, PressureHasFiveDigitsAndTwoDecimals)
{
    struct Case {
        float pressure;
        const char* text;
    };
    // The value is first rounded to five significant digits and then printed with two decimals:
    // 1234.567 becomes 1234.6, then "1234.60". The switch to exponent form is made on the rounded
    // value: 99999.5 rounds to 100000, which has six digits, so it prints as "1E+05". Tiny and
    // small negative values print as "0.00" with no sign.
    const Case cases[] = {
        { 1234.567f, "1234.60" }, // five significant digits, then two decimals
        { 4.2f, "4.20" },
        { 0.125f, "0.13" },
        { 0.005f, "0.00" }, // stored just below 0.005: rounds from the exact value
        { 99999.4f, "99999.00" },
        { 99999.5f, "1E+05" }, // judged on the rounded value
        { 123456.7f, "1.2346E+05" },
        { 3e38f, "3E+38" },
        { 1.23456e-7f, "0.00" },
        { -0.001f, "0.00" },
        { -16.0f, "-16.00" },
        { kNan, "NAN" },
        { -kInf, "-INF" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PressureText(c.pressure, point()), expect(c.text)) << c.pressure;
}

TEST_P(LocaleTexts, FloatTextHasFifteenDigitsAndSwitchesToExponentOutsideItsRange)
{
    struct Case {
        float value;
        const char* text;
    };
    // Values print with up to fifteen significant digits and no trailing zeros. 0.1f therefore
    // shows the float's stored value, "0.100000001490116". 0.001 still prints in fixed form, while
    // 0.0001 switches to an exponent written as "E-5". 1e15f keeps its fifteen digits in fixed
    // form, while 1e16f prints as "E16". Neither exponent is padded or given a plus sign.
    const Case cases[] = {
        { 1.0f, "1" },
        { 0.1f, "0.100000001490116" },
        { 12.5f, "12.5" },
        { 0.0001f, "9.99999974737875E-5" },
        { 0.0f, "0" },
        { -0.0f, "0" },
        { -2.75f, "-2.75" },
        { 150.0f, "150" },
        { 0.012f, "0.0120000001043081" },
        { 0.001f, "0.00100000004749745" },
        { std::ldexp(1.0f, -22), "2.38418579101563E-7" }, // 2.384185791015625E-7: the tie goes up
        { 1e15f, "999999986991104" },
        { 1e16f, "1.00000002725642E16" },
        { -1e16f, "-1.00000002725642E16" },
        { kNan, "NAN" },
        { kInf, "INF" },
        { -kInf, "-INF" },
    };
    // The expected text is streamed rather than the float, since the float's own printout can look
    // the same for neighbouring values.
    for (const Case& c : cases)
        EXPECT_EQ(FloatText(c.value, point()), expect(c.text)) << c.text;
}

// Totals ignore the locale and always use "." as the separator. The decimal point is placed inside
// the integer's digits: 345 with two decimals gives "3.45", and 5 gives "0.05". As with flow, any
// selector above 1 counts as two.
TEST(NumberTexts, TotalsAlwaysUseAPoint)
{
    struct Case {
        std::uint64_t total;
        std::uint16_t decimals;
        const char* text;
    };
    // 4294967296 is one past the 32-bit range, and the last row uses the largest uint64_t value,
    // so all 64 bits must print without overflow.
    const Case cases[] = {
        { 345, 2, "3.45" },
        { 105, 2, "1.05" },
        { 5, 2, "0.05" },
        { 345, 7, "3.45" },
        { 7, 1, "0.7" },
        { 0, 1, "0.0" },
        { 0, 2, "0.00" },
        { 4294967296ULL, 0, "4294967296" },
        { 4294967296ULL, 2, "42949672.96" },
        { std::numeric_limits<std::uint64_t>::max(), 2, "184467440737095516.15" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TotalText(c.total, c.decimals), QString::fromLatin1(c.text)) << c.total << " / " << c.decimals;
}

TEST(NumberTexts, HoursAreCutToHundredthsOfAnHour)
{
    struct Case {
        std::uint32_t seconds;
        const char* text;
    };
    // The seconds are cut to hundredths of an hour, 36 seconds each, and never rounded: 35 gives
    // "0.00" and 3599 gives "0.99". The largest uint32_t value is 119304647 full hundredths, which
    // prints as "1193046.47".
    const Case cases[] = {
        { 0, "0.00" },
        { 35, "0.00" },
        { 36, "0.01" },
        { 3599, "0.99" },
        { 3600, "1.00" },
        { 3600 * 12 + 360, "12.10" },
        { 4294967295u, "1193046.47" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(HoursText(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

// Always six decimals and a "." whatever the locale. 1/128 is exactly 0.0078125, so the sixth
// decimal is a tie, and it rounds away from zero. -1e-7 rounds to zero and loses its sign. 3e38f
// prints every integer digit of the stored float instead of switching to exponent form.
TEST(NumberTexts, ReportFloatsHaveSixDecimalsAndAPoint)
{
    struct Case {
        float value;
        const char* text;
    };
    const Case cases[] = {
        { 1.0f, "1.000000" },
        { 50.0f, "50.000000" },
        { 0.1f, "0.100000" },
        { -2.75f, "-2.750000" },
        { 1.0f / 128, "0.007813" }, // 0.0078125: the tie goes away from zero
        { -1.0f / 128, "-0.007813" },
        { -1e-7f, "0.000000" },
        { -0.0f, "0.000000" },
        { 3e38f, "300000000549775575777803994281145270272.000000" },
        { kNan, "NAN" },
        { kInf, "INF" },
        { -kInf, "-INF" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReportFloatText(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(NumberTexts, TimeTextIsDayMonthYearThenTime)
{
    // The fields are printed in the order day.month.year hours:minutes:seconds, taken from the
    // 4th, 6th, 7th, 3rd, 2nd and 1st fields; the fifth field does not appear in the text.
    EXPECT_EQ(TimeText(DeviceTime { 9, 8, 7, 5, 0, 3, 2014 }), "05.03.2014 07:08:09");
    EXPECT_EQ(TimeText(DeviceTime { 0, 0, 0, 0, 0, 0, 0 }), "00.00.0000 00:00:00");
    // Fields are not range-checked. Day, month, hours, minutes and seconds are padded to two
    // digits and the year to four, but out-of-range values such as -1 and -32768 are printed as
    // they are.
    EXPECT_EQ(TimeText(DeviceTime { -1, 59, 23, 31, 6, 12, -32768 }), "31.12.-32768 23:59:-1");
}

TEST(NumberTexts, DecimalsSelector)
{
    EXPECT_EQ(DecimalsOf(0), 0);
    EXPECT_EQ(DecimalsOf(1), 1);
    EXPECT_EQ(DecimalsOf(2), 2);
    // Only 0 and 1 are kept as they are; every larger selector, up to 65535, gives two decimals.
    EXPECT_EQ(DecimalsOf(65535), 2);
}

} // namespace
