// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/DurationText.h"

#include <QRegularExpression>

std::optional<qint64> DurationMilliseconds(const QString& text)
{
    // Nine digits of days still fit in 64 bits of milliseconds.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{1,9})(ms|s|m|h|d)$"));
    // Number and unit must be adjacent, with no sign or fraction: "90 s", "1.5h" and "-5m" are
    // refused. "90s" gives 90 × 1000 = 90000.
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const qint64 count = match.captured(1).toLongLong();
    const QString unit = match.captured(2);
    // The final branch can only be "d", since the pattern allows no other unit.
    const qint64 unitMs = unit == QLatin1String("ms") ? 1
        : unit == QLatin1String("s")                  ? 1000
        : unit == QLatin1String("m")                  ? 60 * 1000
        : unit == QLatin1String("h")                  ? 3600 * 1000
                                                      : 86400 * 1000;
    return count * unitMs;
}
