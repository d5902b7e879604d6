// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/ExactDecimal.h"

#include <cmath>
#include <cstdint>

namespace {

// Multiplies a decimal digit string (most significant first) by a small factor.
void multiply(std::string& digits, int factor)
{
    int carry = 0;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        // This is schoolbook multiplication from the least significant digit. The carry may exceed
        // 9 when factor is large, which is why the loop below emits it digit by digit.
        const int product = (*it - '0') * factor + carry;
        *it = static_cast<char>('0' + product % 10);
        carry = product / 10;
    }
    while (carry > 0) {
        digits.insert(digits.begin(), static_cast<char>('0' + carry % 10));
        carry /= 10;
    }
}

void trimTrailingZeros(std::string& digits)
{
    while (!digits.empty() && digits.back() == '0')
        digits.pop_back();
}

} // namespace

ExactDecimal ExactDecimal::of(float value)
{
    ExactDecimal result;
    // signbit keeps the sign of -0.0. Zero returns with empty digits and point 0, the form isZero
    // tests.
    result.negative = std::signbit(value);
    if (value == 0.0f) return result;

    // |value| = mantissa x 2^exponent with a whole mantissa of at most 24 bits.
    int binaryExponent = 0;
    // frexp gives a fraction in [0.5, 1); scaling by 2^24 makes it a whole number, because a
    // float's significand has 24 bits. For 0.75: fraction 0.75, binaryExponent 0, mantissa
    // 12582912, exponent -24.
    const double fraction = std::frexp(std::fabs(static_cast<double>(value)), &binaryExponent);
    auto mantissa = static_cast<std::uint32_t>(std::ldexp(fraction, 24));
    int exponent = binaryExponent - 24;
    // Stripping factors of two shortens the loops below; the mantissa is nonzero here, so the loop
    // ends. For 0.75, 12582912 = 3 x 2^22, which leaves mantissa 3 and exponent -2.
    while (mantissa % 2 == 0) {
        mantissa /= 2;
        ++exponent;
    }

    std::string digits = std::to_string(mantissa);
    int decimalExponent = 0; // value = digits x 10^decimalExponent
    // For 8: mantissa 1, exponent 3, and doubling three times gives "8", point 1.
    if (exponent > 0) {
        for (int i = 0; i < exponent; ++i)
            multiply(digits, 2);
    } else {
        // m / 2^k = m x 5^k / 10^k
        for (int i = 0; i < -exponent; ++i)
            multiply(digits, 5);
        // Continuing 0.75: "3" times 5 twice gives "75" with decimalExponent -2.
        decimalExponent = exponent;
    }
    // The point is counted before trimming, because trailing zeros are real places. For 10: "5"
    // doubled is "10", point 2, then digits "1".
    result.point = static_cast<int>(digits.size()) + decimalExponent;
    trimTrailingZeros(digits);
    result.digits = digits;
    return result;
}

ExactDecimal ExactDecimal::roundedToDigits(int count) const
{
    ExactDecimal result = *this;
    // If count covers every stored digit, nothing is dropped and the value is already exact.
    if (isZero() || count >= static_cast<int>(digits.size())) return result;
    // The first dropped digit decides: at least 5 means half a unit or more.
    const bool roundUp = count >= 0 && digits[static_cast<std::size_t>(count)] >= '5';
    // When count <= 0 every digit is dropped. For 0.75 (point 0) to 0 decimals, count is 0, digit
    // '7' rounds up, giving "1" with point 1, i.e. 1. A negative count never rounds up and yields
    // zero.
    if (count <= 0) {
        result.digits.clear();
        if (roundUp) result.digits.push_back('1');
        result.point = roundUp ? point + 1 : 0;
        return result;
    }
    result.digits.resize(static_cast<std::size_t>(count));
    if (roundUp) {
        int i = count - 1;
        // Nines carry leftward. For 0.995 (point 0) to 2 decimals, "99" followed by '5' becomes
        // "00"; i falls below 0, so this gives "100" with point 1, trimmed to "1", i.e. 1.
        while (i >= 0 && result.digits[static_cast<std::size_t>(i)] == '9') {
            result.digits[static_cast<std::size_t>(i)] = '0';
            --i;
        }
        if (i < 0) {
            result.digits.insert(result.digits.begin(), '1');
            ++result.point;
        } else {
            ++result.digits[static_cast<std::size_t>(i)];
        }
    }
    trimTrailingZeros(result.digits);
    // This keeps the zero form (empty digits, point 0) that isZero and the other methods expect.
    if (result.digits.empty()) result.point = 0;
    return result;
}

std::string ExactDecimal::integerPart() const
{
    if (isZero() || point <= 0) return "0";
    std::string text = digits.substr(0, static_cast<std::size_t>(point));
    // Places beyond the stored digits are zeros. Digits "12" with point 4 gives "1200".
    text.append(static_cast<std::size_t>(point) - text.size(), '0');
    return text;
}

std::string ExactDecimal::fractionPart(int decimals) const
{
    std::string text;
    for (int i = 0; i < decimals; ++i) {
        // Index point + i is the position, among the stored digits, of the i-th decimal place. For
        // 0.05 (digits "5", point -1) with 2 decimals, index -1 gives '0' and index 0 gives '5',
        // so "05".
        const int index = point + i;
        const bool present = !isZero() && index >= 0 && index < static_cast<int>(digits.size());
        text.push_back(present ? digits[static_cast<std::size_t>(index)] : '0');
    }
    return text;
}
