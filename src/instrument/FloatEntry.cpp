// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/FloatEntry.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// Checks the grammar and spells the number in plain ASCII with "." for the
// conversion, which must not depend on the process's C locale.
std::optional<std::string> normalized(const QString& text, QChar decimalPoint)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;

    std::string out;
    qsizetype i = begin;
    if (i < end && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        if (text[i] == QLatin1Char('-')) out.push_back('-');
        ++i;
    }
    int mantissaDigits = 0;
    bool seenPoint = false;
    for (; i < end; ++i) {
        const QChar c = text[i];
        if (isDigit(c)) {
            out.push_back(static_cast<char>(c.unicode()));
            ++mantissaDigits;
        } else if (c == decimalPoint && !seenPoint) {
            out.push_back('.');
            seenPoint = true;
        } else {
            break;
        }
    }
    if (mantissaDigits == 0) return std::nullopt;
    if (i < end && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        out.push_back('e');
        ++i;
        if (i < end && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
            out.push_back(static_cast<char>(text[i++].unicode()));
        int exponentDigits = 0;
        for (; i < end && isDigit(text[i]); ++i, ++exponentDigits)
            out.push_back(static_cast<char>(text[i].unicode()));
        if (exponentDigits == 0) return std::nullopt;
    }
    if (i != end) return std::nullopt;
    return out;
}

} // namespace

std::optional<float> StrToFloat(const QString& text, QChar decimalPoint)
{
    const std::optional<std::string> number = normalized(text, decimalPoint);
    if (!number) return std::nullopt;
    const char* first = number->data();
    const char* last = first + number->size();

    float value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    if (error == std::errc() && end == last) return value;
    if (error != std::errc::result_out_of_range) return std::nullopt;
    // Out of range may be an underflow, which the nearest float (zero or a
    // denormal) answers; an overflow is refused rather than sent as infinity.
    double wide = 0;
    const auto [wideEnd, wideError] = std::from_chars(first, last, wide);
    if (wideError == std::errc() && wideEnd == last && std::fabs(wide) < 1.0) return static_cast<float>(wide);
    return std::nullopt;
}
