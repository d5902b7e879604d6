// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/ArchiveNumberText.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace {

// snprintf into a bounded buffer; a longer text is formatted again into a string of its size.
template <typename... Args> std::string Printf(const char* format, Args... args)
{
    // The 64 bytes cover the texts formatted in this file; snprintf returns the length it needed
    // even when it cut the text short, and the next steps depend on that.
    std::array<char, 64> buffer {};
    const int length = std::snprintf(buffer.data(), buffer.size(), format, args...);
    // A negative return is an encoding error, and the result is then an empty string.
    if (length < 0) return {};
    // A length equal to the buffer size means the terminating zero did not fit, so only a strictly
    // shorter text is taken from the buffer.
    if (static_cast<std::size_t>(length) < buffer.size())
        return std::string(buffer.data(), static_cast<std::size_t>(length));
    // One extra byte for the zero that snprintf writes; the resize below drops it.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::uint64_t Magnitude(std::int64_t value)
{
    // Negating in unsigned arithmetic keeps INT64_MIN from overflowing: it gives 2^63. For
    // example, -15 gives 15.
    return value < 0 ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
}

// The whole part with its sign right-aligned in `width` (0: as it comes), then the fraction digits.
std::string SignedFixed(bool negative, std::uint64_t whole, std::uint64_t fraction, int width, int decimals)
{
    // The sign is joined to the digits before padding, so -1 in width 9 is "       -1" and not "-
    // 1".
    const std::string wholeText = Printf("%s%llu", negative ? "-" : "", static_cast<unsigned long long>(whole));
    std::string text = Printf("%*s", width, wholeText.c_str());
    if (decimals <= 0) return text;
    // Zeros are padded on the left up to `decimals` digits: fraction 5 with two decimals gives
    // "05".
    const std::string digits = std::to_string(fraction);
    const std::size_t wanted = static_cast<std::size_t>(decimals);
    return text + "." + std::string(digits.size() < wanted ? wanted - digits.size() : 0, '0') + digits;
}

} // namespace

int TotalDecimals(std::uint16_t selector)
{
    // Selectors 2, 3 and 65535 all give two decimals.
    return selector == 0 ? 0 : selector == 1 ? 1 : 2;
}

std::int64_t TotalDifference(std::int64_t later, std::int64_t earlier)
{
    // Subtracting in unsigned 64 bits wraps modulo 2^64, and the cast back gives the signed
    // difference: later 5 and earlier 10 give -5.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(later) - static_cast<std::uint64_t>(earlier));
}

std::int32_t WorkTimeDifference(std::int32_t later, std::int32_t earlier)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(later) - static_cast<std::uint32_t>(earlier));
}

std::string RightAlignedNumber(std::uint16_t value, int width)
{
    return Printf("%*u", width, static_cast<unsigned>(value));
}

// 7 gives "07", and 123 stays "123".
std::string RecordByteText(std::uint8_t value)
{
    return Printf("%02u", static_cast<unsigned>(value));
}

std::string TotalDifferenceText(std::int64_t difference, int decimals)
{
    const std::uint64_t scale = decimals <= 0 ? 1 : decimals == 1 ? 10 : 100;
    const std::uint64_t magnitude = Magnitude(difference);
    // The separate sign keeps a value between -1 and 0 negative. -5 with one decimal gives whole 0
    // and fraction 5, so "        -0.5"; -15 gives "        -1.5".
    return SignedFixed(difference < 0, magnitude / scale, magnitude % scale, 9, decimals <= 0 ? 0 : decimals);
}

std::string WorkHoursText(std::int32_t seconds)
{
    const std::uint64_t magnitude = Magnitude(seconds);
    // A hundredth of an hour is 36 seconds, and the digits are cut off, not rounded: 5435 s gives
    // 1 hour and 1835/36 = 50, so "    1.50".
    return SignedFixed(seconds < 0, magnitude / 3600, magnitude % 3600 / 36, 5, 2);
}

std::string HundredthsText(std::uint16_t hundredths)
{
    // 1234 gives "12.34", and 5 gives "0.05".
    const std::string text = SignedFixed(false, hundredths / 100u, hundredths % 100u, 0, 2);
    return Printf("%4s", text.c_str());
}

std::string PressureText(float pressure)
{
    if (std::isnan(pressure)) return Printf("%5s", "NAN");
    if (std::isinf(pressure)) return Printf("%5s", pressure < 0 ? "-INF" : "INF");
    const double value = pressure;
    // A float lies exactly halfway between two hundredths only when eight times
    // it is an odd integer (x.125, x.375, ...); printf would round those to even.
    const double eighths = value * 8;
    // fmod of an odd number is 1 or -1, so negative halfway values are caught too.
    if (std::trunc(eighths) == eighths && std::fmod(eighths, 2.0) != 0) {
        // 1.125 gives 112.5 + 0.5 = 113, so "1.13"; for -1.125 the sign is kept apart and the
        // result is "-1.13".
        const auto hundredths = static_cast<std::uint64_t>(std::fabs(value) * 100 + 0.5); // exact here
        const std::string text = SignedFixed(value < 0, hundredths / 100, hundredths % 100, 0, 2);
        return Printf("%5s", text.c_str());
    }
    // No other value lies on a halfway point, so printf's nearest rounding gives the same result
    // as rounding away from zero.
    return Printf("%5.2f", value);
}
