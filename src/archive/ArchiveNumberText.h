// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

// The number columns of the archive reports, each the text its printf-style
// column gives for ordinary values. Where that column would print nonsense, a
// negative difference or a pressure that is not a number, the text stays one
// readable number.

// Decimals of a volume total by its selector: 0 none, 1 one, any other two.
int TotalDecimals(std::uint16_t selector);

// Later minus earlier, wrapping as the instrument's counters do rather than overflowing.
std::int64_t TotalDifference(std::int64_t later, std::int64_t earlier);
std::int32_t WorkTimeDifference(std::int32_t later, std::int32_t earlier);

// A decimal right-aligned in `width` characters ("%5hu", "%5d" of a count).
std::string RightAlignedNumber(std::uint16_t value, int width);

// A record byte as a decimal of at least two digits ("%02hhd" with a 16-bit "hh").
std::string RecordByteText(std::uint8_t value);

// A difference of totals in units of 10^-decimals: the whole part right-aligned
// in 9 characters, then the point and the decimals ("%9Ld.%02Ld"). A negative
// difference carries one sign: -15 with one decimal is "-1.5".
std::string TotalDifferenceText(std::int64_t difference, int decimals);

// Seconds of operating time as hours and hundredths of an hour cut off:
// hours right-aligned in 5, a point, two digits ("%5d.%02d"); signed once.
std::string WorkHoursText(std::int32_t seconds);

// Hundredths as a value with two decimals, at least 4 characters ("%4.2f"), exact.
std::string HundredthsText(std::uint16_t hundredths);

// The pressure with two decimals in at least 5 characters ("%5.2f"); an exact
// halfway value rounds away from zero; "NAN", "INF" and "-INF" when not finite.
std::string PressureText(float pressure);
