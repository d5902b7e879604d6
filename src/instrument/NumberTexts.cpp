// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/NumberTexts.h"

#include "instrument/ExactDecimal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

QString notFiniteText(float value)
{
    // NaN is tested first, since it compares false with 0 and would otherwise be written "INF".
    if (std::isnan(value)) return QStringLiteral("NAN");
    return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
}

QString signOf(const ExactDecimal& rounded)
{
    // A negative value that rounds to zero is written without a sign.
    return rounded.negative && !rounded.isZero() ? QStringLiteral("-") : QString();
}

QString fixedNotation(const ExactDecimal& rounded, int decimals, QChar decimalPoint)
{
    QString text = signOf(rounded) + QString::fromStdString(rounded.integerPart());
    if (decimals > 0) text += decimalPoint + QString::fromStdString(rounded.fractionPart(decimals));
    return text;
}

// First digit, the rest after the separator when there is any, then "E".
QString mantissaText(const ExactDecimal& rounded, QChar decimalPoint)
{
    const QString digits = QString::fromStdString(rounded.digits);
    QString text = signOf(rounded) + digits.left(1);
    if (digits.size() > 1) text += decimalPoint + digits.mid(1);
    return text + QLatin1Char('E');
}

QString paddedExponent(int exponent)
{
    return (exponent < 0 ? QStringLiteral("-") : QStringLiteral("+"))
        + QString::number(std::abs(exponent)).rightJustified(2, QLatin1Char('0'));
}

QString hundredthsText(std::uint64_t whole, std::uint64_t hundredths)
{
    // The hundredths below 10 get a zero in front: (3, 7) gives "3.07".
    return QString::number(whole) + (hundredths < 10 ? QStringLiteral(".0") : QStringLiteral("."))
        + QString::number(hundredths);
}

} // namespace

int DecimalsOf(std::uint16_t selector)
{
    // Selector 0 gives no decimals, 1 gives one, any other value two.
    return selector == 0 ? 0 : selector == 1 ? 1 : 2;
}

QString FixedText(float value, int precision, int decimals, QChar decimalPoint)
{
    if (!std::isfinite(value)) return notFiniteText(value);
    const ExactDecimal exact = ExactDecimal::of(value);
    // Rounded once, at whichever place comes first: the last significant digit or the last decimal.
    const ExactDecimal rounded = exact.roundedToDigits(std::min(precision, exact.point + decimals));
    // When the rounded integer part needs more digits than `precision`, fixed notation would show
    // digits past the significant ones, so scientific notation with `precision` significant digits
    // is used: PressureText of 123456 rounds to 12346 and gives "1.2346E+05".
    if (rounded.point <= precision) return fixedNotation(rounded, decimals, decimalPoint);
    const ExactDecimal mantissa = exact.roundedToDigits(precision);
    return mantissaText(mantissa, decimalPoint) + paddedExponent(mantissa.point - 1);
}

QString FlowText(float flowRate, std::uint16_t forwardDecimals, QChar decimalPoint)
{
    return FixedText(flowRate, 10, DecimalsOf(forwardDecimals), decimalPoint);
}

QString PressureText(float pressure, QChar decimalPoint)
{
    return FixedText(pressure, 5, 2, decimalPoint);
}

QString TotalText(std::uint64_t total, std::uint16_t decimalsSelector)
{
    // The total is an integer with the decimal places implied: 12345 gives "1234.5" with selector
    // 1 and "123.45" with selector 2.
    switch (DecimalsOf(decimalsSelector)) {
    case 0:
        return QString::number(total);
    case 1:
        return QString::number(total / 10) + QLatin1Char('.') + QString::number(total % 10);
    default:
        return hundredthsText(total / 100, total % 100);
    }
}

QString HoursText(std::uint32_t seconds)
{
    const std::uint32_t hours = seconds / 3600;
    // Whole hours, then hundredths of an hour of 36 seconds each, truncated: 5430 s gives 1 hour
    // and 2030 / 36 = 56, "1.56".
    return hundredthsText(hours, (seconds - 3600 * hours) / 36);
}

QString FloatText(float value, QChar decimalPoint)
{
    if (!std::isfinite(value)) return notFiniteText(value);
    const ExactDecimal rounded = ExactDecimal::of(value).roundedToDigits(15);
    if (rounded.isZero()) return QStringLiteral("0");
    const QString digits = QString::fromStdString(rounded.digits);
    const int e = rounded.point;
    // Fifteen significant digits, then scientific notation outside a decimal-point position of -3
    // to 15, with an unpadded exponent: 0.00001 gives "1E-5".
    if (e < -3 || e > 15) return mantissaText(rounded, decimalPoint) + QString::number(e - 1);

    QString text = signOf(rounded);
    // For a value below one, zeros fill the places between the separator and the first digit: 0.05
    // has its point at -1 and gives "0.05".
    if (e <= 0) return text + QLatin1Char('0') + decimalPoint + QString(-e, QLatin1Char('0')) + digits;
    text += QString::fromStdString(rounded.integerPart());
    if (digits.size() > e) text += decimalPoint + digits.mid(e);
    return text;
}

QString ReportFloatText(float value)
{
    if (!std::isfinite(value)) return notFiniteText(value);
    // Six decimals and always a full stop, whatever separator the window uses.
    return fixedNotation(ExactDecimal::of(value).roundedToDecimals(6), 6, QLatin1Char('.'));
}

QString TimeText(const DeviceTime& t)
{
    char text[64];
    // Day first, "15.12.2026 14:03:27"; the buffer is larger than any text these fields produce.
    std::snprintf(
        text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", t.Day, t.Month, t.Year, t.Hour, t.Minute, t.Second);
    return QString::fromLatin1(text);
}
