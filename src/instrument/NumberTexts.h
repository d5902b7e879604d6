// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/DeviceTime.h"

#include <QChar>
#include <QString>

#include <cstdint>

// The number texts the operator reads. Floats round from their exact value,
// ties away from zero, never show "-0", and print as "NAN", "INF" or "-INF"
// when not finite. Texts that follow the user's locale take its decimal
// separator as a parameter (the window passes QLocale().decimalPoint()).

// Decimals of the flow rate and of a total by their selector: 0, 1, else 2.
int DecimalsOf(std::uint16_t selector);

// `value` rounded to at most `precision` significant digits and at most
// `decimals` decimals, written with exactly `decimals` of them. When the
// integer part of the rounded value needs more digits than `precision`, the
// text switches to exponent form: mantissa with its trailing zeros dropped,
// "E", the exponent's sign and at least two digits (1,2346E+05).
QString FixedText(float value, int precision, int decimals, QChar decimalPoint);

QString FlowText(float flowRate, std::uint16_t forwardDecimals, QChar decimalPoint); // 10 digits
QString PressureText(float pressure, QChar decimalPoint); // 5 digits, 2 decimals

// A total in units of 10^-decimals, always with ".".
QString TotalText(std::uint64_t total, std::uint16_t decimalsSelector);
// Seconds as hours and hundredths of an hour, cut off, always with ".".
QString HoursText(std::uint32_t seconds);

// A configuration float as the edits show it: at most 15 significant digits,
// fixed for 0.0001 <= |value| < 10^15, else 9,99999974737875E-5.
QString FloatText(float value, QChar decimalPoint);
// "%f" of the reports: exactly 6 decimals, always ".".
QString ReportFloatText(float value);

// "05.03.2014 07:08:09"
QString TimeText(const DeviceTime& time);
