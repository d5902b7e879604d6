// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/IntegerText.h"

#include <cstdint>

namespace {

// Only space and tab count as blanks, so a newline or any other white space around the number
// refuses the text.
bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Both letter cases are read; a digit not below the base gives -1, so 'a' in a decimal text
// refuses it.
int digitValue(char c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

} // namespace

std::optional<std::int32_t> StrToInt(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);

    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    int base = 10;
    // A prefix is taken only when something follows it: "0x" alone stays decimal and fails on 'x',
    // and "$" alone fails on '$'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    } else if (text.size() > 1 && text[0] == '$') {
        base = 16;
        text.remove_prefix(1);
    }
    // A sign with nothing after it leaves nothing to read.
    if (text.empty()) return std::nullopt;

    std::int64_t magnitude = 0;
    for (char c : text) {
        const int digit = digitValue(c, base);
        if (digit < 0) return std::nullopt;
        magnitude = magnitude * base + digit;
        // Stopping once past 2^32 keeps the 64-bit sum from overflowing however many digits
        // follow, while "-2147483648" and "0xFFFFFFFF" still get through.
        if (magnitude > std::int64_t { 1 } << 32) return std::nullopt;
    }
    // Hexadecimal texts may spell the 32-bit pattern of a negative number.
    if (base == 16 && !negative && magnitude <= 0xFFFFFFFFLL)
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    // "0xFFFFFFFF" has already returned -1 above; "-0x80000000" reaches here as -2147483648 and
    // passes, while decimal "4294967295" fails the range check.
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value < INT32_MIN || value > INT32_MAX) return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::optional<std::int32_t> StrToInt(const QString& text)
{
    // A non-ASCII character becomes bytes that no digit matches, so it refuses the text.
    const QByteArray utf8 = text.toUtf8();
    return StrToInt(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}
