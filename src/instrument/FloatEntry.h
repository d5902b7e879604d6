// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QChar>
#include <QString>

#include <optional>

// Text to 32-bit float as the operator types it: blanks around, an optional
// sign, digits with at most one decimal separator (the user's), an optional
// exponent after "E" or "e". Gives the nearest float; an empty text, anything
// else, or a magnitude beyond the float range gives no number (nor does a
// magnitude too small even for a double; smaller ones give zero or a denormal).
std::optional<float> StrToFloat(const QString& text, QChar decimalPoint);
