// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MeterFields.h"

#include <QRegularExpression>
#include <QSet>

bool IsKeyValueField(const QString& field)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z_]+="));
    return pattern.match(field).hasMatch();
}

std::optional<UsageError> ParseTimeZone(const QString& option, const QString& text, QTimeZone& zone)
{
    const QByteArray id = text.toUtf8();
    if (text.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(id))
        return Refusal(UsageProblem::BadTimeZone, option, text);
    zone = QTimeZone(id);
    return std::nullopt;
}

std::optional<UsageError> ApplyKeyValueFields(const QString& option, const QStringList& fields, MeterTarget& meter)
{
    QSet<QString> seen;
    for (const QString& field : fields) {
        if (!IsKeyValueField(field)) return Refusal(UsageProblem::UnexpectedTargetField, option, field);
        const QString key = field.section(u'=', 0, 0);
        const QString value = field.section(u'=', 1);
        if (seen.contains(key)) return Refusal(UsageProblem::Repeated, option, field);
        seen.insert(key);
        if (key == QStringLiteral("tz")) {
            if (auto error = ParseTimeZone(option, value, meter.zone)) return error;
        } else {
            return Refusal(UsageProblem::UnexpectedTargetField, option, field);
        }
    }
    return std::nullopt;
}
