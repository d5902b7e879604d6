// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/SilentSpellText.h"

#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace sim {

namespace {

// Stores the reason when the caller asked for one, and returns an empty optional of the caller's
// result type, so each failure fits in a single return statement.
template <typename T> std::optional<T> Refuse(QString* error, const QString& why)
{
    if (error) *error = why;
    return std::nullopt;
}

} // namespace

std::optional<std::int64_t> ParseDurationMs(const QString& text, QString* error)
{
    // This allows up to 12 integer digits and up to 3 decimals. A bare number is milliseconds. A
    // sign, an exponent or a space before the unit does not match.
    static const QRegularExpression form(QStringLiteral("^(\\d{1,12}(?:\\.\\d{1,3})?)(ms|s|m|h)?$"));
    const auto match = form.match(text.trimmed());
    if (!match.hasMatch())
        return Refuse<std::int64_t>(
            error, QStringLiteral("not a duration: \"%1\" (milliseconds, or a number with ms, s, m or h)").arg(text));
    const QString unit = match.captured(2);
    const double scale = unit == QLatin1String("s") ? 1000.0
        : unit == QLatin1String("m")                ? 60'000.0
        : unit == QLatin1String("h")                ? 3'600'000.0
                                                    : 1.0;
    // The number is scaled, then rounded: "1.5s" becomes 1500, "0.5m" becomes 30000, and "2.5ms"
    // rounds to 3.
    const double ms = std::round(match.captured(1).toDouble() * scale);
    // The limit is checked on the double before conversion. Twelve digits in hours would not fit
    // an int64 otherwise.
    if (ms > static_cast<double>(kMaxSpellMs))
        return Refuse<std::int64_t>(error, QStringLiteral("%1 is longer than 31 days").arg(text));
    return static_cast<std::int64_t>(ms);
}

std::optional<std::vector<SilentSpell>> ParseSilentSpells(const QString& text, int memberCount, QString* error)
{
    using Spells = std::vector<SilentSpell>;
    // The '+' is searched for only after the colon. "3,7-9:30s+5m" splits into members "3,7-9",
    // start "30s" = 30000 ms and length "5m" = 300000 ms, giving untilMs 330000.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const qsizetype plus = text.indexOf(QLatin1Char('+'), colon + 1);
    if (colon < 0 || plus < 0)
        return Refuse<Spells>(error, QStringLiteral("not MEMBERS:FROM+FOR (e.g. 3,7-9:30s+5m): \"%1\"").arg(text));
    const auto from = ParseDurationMs(text.mid(colon + 1, plus - colon - 1), error);
    if (!from) return std::nullopt;
    const auto length = ParseDurationMs(text.mid(plus + 1), error);
    if (!length) return std::nullopt;
    // A length of zero is refused, though a start of 0 is allowed.
    if (*length == 0) return Refuse<Spells>(error, QStringLiteral("a silence of no time: \"%1\"").arg(text));

    Spells spells;
    // `named` is shared across all items, so "3,2-4" fails on 3. A negative memberCount gives an
    // empty vector, so any member fails the range check below before it is indexed.
    std::vector<bool> named(static_cast<std::size_t>(std::max(memberCount, 0)), false);
    for (const QString& item : text.left(colon).split(QLatin1Char(','))) {
        const QStringList ends = item.split(QLatin1Char('-'));
        bool firstOk = false;
        bool lastOk = false;
        const int first = ends.front().trimmed().toInt(&firstOk);
        const int last = ends.back().trimmed().toInt(&lastOk);
        if (ends.size() > 2 || !firstOk || !lastOk || first < 0 || last < first)
            return Refuse<Spells>(error, QStringLiteral("not a member or a range of members: \"%1\"").arg(item));
        // Checking only `last` is enough, since 0 <= first <= last has already been checked.
        if (last >= memberCount)
            return Refuse<Spells>(error,
                QStringLiteral("member %1 is not in a fleet of %2 (members 0 to %3)")
                    .arg(last)
                    .arg(memberCount)
                    .arg(memberCount - 1));
        for (int member = first; member <= last; ++member) {
            if (named[static_cast<std::size_t>(member)])
                return Refuse<Spells>(error, QStringLiteral("member %1 twice").arg(member));
            named[static_cast<std::size_t>(member)] = true;
        }
        // One spell is made per item, not per member: "7-9" becomes a single spell covering 7 to
        // 9. Every spell shares the same window.
        spells.push_back({ .firstMember = first, .lastMember = last, .fromMs = *from, .untilMs = *from + *length });
    }
    return spells;
}

} // namespace sim
