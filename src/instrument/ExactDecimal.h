// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

// A finite float written out exactly in decimal, so that every text rounds
// from the true value once, with ties away from zero, whatever the C library
// does: value = 0.d1d2d3... x 10^point, with the sign apart.
struct ExactDecimal {
    bool negative = false;
    std::string digits; // no leading or trailing zeros; empty for zero
    int point = 0;

    bool isZero() const { return digits.empty(); }

    static ExactDecimal of(float value); // `value` must be finite

    // Keeps the first `count` digits, rounding half away from zero; `count`
    // may be zero or negative (the value then rounds to 0 or to one unit of
    // the place `count` stands for).
    ExactDecimal roundedToDigits(int count) const;
    // Rounds to `decimals` places after the point.
    ExactDecimal roundedToDecimals(int decimals) const { return roundedToDigits(point + decimals); }

    // The integer part ("0" when below one) and `decimals` fraction digits,
    // both padded with zeros; the value must already be rounded to that place.
    std::string integerPart() const;
    std::string fractionPart(int decimals) const;
};
