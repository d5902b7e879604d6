// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MeterFields.h"

#include "cli/ConnectionValues.h"

#include <QRegularExpression>
#include <QSet>

namespace {

// The labels every per-meter metric already carries: a tag of that name would clash.
const QStringList kMetricLabels { QStringLiteral("meter"), QStringLiteral("serial"), QStringLiteral("link"),
    QStringLiteral("archive"), QStringLiteral("reason") };

// Every refusal of a key=value field goes out as BadTargetField, with the option, the field and
// why.
UsageError FieldRefusal(const QString& option, const QString& field, const QString& why)
{
    return Refusal(UsageProblem::BadTargetField, option, field, why);
}

std::optional<UsageError> CheckTagKey(const QString& option, const QString& field, const QString& key)
{
    // Anchored, so the whole key must match: "Site" fails on its capital, "1x" on its leading
    // digit.
    static const QRegularExpression labelName(QRegularExpression::anchoredPattern(QStringLiteral("[a-z_][a-z0-9_]*")));
    // A field such as "=north" reaches here with an empty key.
    if (key.isEmpty()) return FieldRefusal(option, field, QStringLiteral("нет имени перед «=»"));
    if (!labelName.match(key).hasMatch())
        return FieldRefusal(
            option, field, QStringLiteral("имя поля — строчные латинские буквы, цифры и «_», не с цифры"));
    // Checked after the pattern: a 33-character key of valid characters is refused here.
    if (key.size() > kMaxTagKeyLength)
        return FieldRefusal(option, field, QStringLiteral("имя поля не длиннее %1 знаков").arg(kMaxTagKeyLength));
    // "__x" fits the pattern but is refused here.
    if (key.startsWith(QLatin1String("__")))
        return FieldRefusal(option, field, QStringLiteral("имена на «__» заняты Prometheus"));
    // "meter=a" is refused, and the message lists all the metric labels, joined by commas.
    if (kMetricLabels.contains(key))
        return FieldRefusal(
            option, field, QStringLiteral("имя занято меткой метрик (%1)").arg(kMetricLabels.join(u',')));
    return std::nullopt;
}

// Printable: no control, format, private-use or unassigned character, no line or paragraph separator.
bool IsPrintable(const QString& text)
{
    // Goes by code points, so a character outside the BMP is judged once, not as two halves.
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return false;
        default:
            break;
        }
    }
    return true;
}

std::optional<UsageError> CheckTagValue(const QString& option, const QString& field, const QString& value)
{
    if (value.isEmpty()) return FieldRefusal(option, field, QStringLiteral("нет значения после «=»"));
    // Counts code points, so 64 characters outside the BMP pass though they take 128 UTF-16 units.
    if (value.toUcs4().size() > kMaxTagValueLength)
        return FieldRefusal(option, field, QStringLiteral("значение не длиннее %1 знаков").arg(kMaxTagValueLength));
    if (!IsPrintable(value)) return FieldRefusal(option, field, QStringLiteral("непечатаемый знак в значении"));
    return std::nullopt;
}

// A refusal of a known key's value names the whole field, so the operator sees which key it was.
std::optional<UsageError> NamingField(std::optional<UsageError> error, const QString& field)
{
    // Puts the whole field in place of the value: "timeout=abc" is shown rather than "abc".
    if (error) error->value = field;
    return error;
}

// The line settings only a serial line has; a delay between requests also suits RTU frames through TCP.
std::optional<UsageError> CheckFitsConnection(
    const QString& option, const QString& field, const QString& key, const MeterTarget& meter)
{
    const bool serial = meter.settings.Type == 0;
    const bool rtuOverTcp = meter.settings.Type != 0 && meter.settings.RtuOverTcp;
    // "baud=9600" on a tcp: line is refused; delay passes on serial: and rtu-tcp: lines only.
    if ((key == QLatin1String("baud") || key == QLatin1String("parity")) && !serial)
        return FieldRefusal(option, field, QStringLiteral("скорость и чётность задаются только для линии serial:"));
    if (key == QLatin1String("delay") && !serial && !rtuOverTcp)
        return FieldRefusal(option, field, QStringLiteral("задержка задаётся только для serial: и rtu-tcp:"));
    return std::nullopt;
}

std::optional<UsageError> ApplyKnownField(
    const QString& option, const QString& field, const QString& key, const QString& value, MeterTarget& meter)
{
    // Checked first, so a key on the wrong kind of line is refused before its value is parsed.
    if (auto error = CheckFitsConnection(option, field, key, meter)) return error;
    // A bad zone's refusal names the value alone, without NamingField.
    if (key == QLatin1String("tz")) return ParseTimeZone(option, value, meter.zone);
    if (key == QLatin1String("timeout")) {
        // Parsed into a local, so replyTimeoutMs is set only when the value is in range.
        int timeout = 0;
        if (auto error = NamingField(ParseInteger(option, value, kReplyTimeoutRange, timeout), field)) return error;
        meter.replyTimeoutMs = timeout;
        return std::nullopt;
    }
    if (key == QLatin1String("delay"))
        return NamingField(ParseInteger(option, value, kDelayRange, meter.settings.Delay), field);
    if (key == QLatin1String("parity")) return NamingField(ParseParity(option, value, meter.settings.Parity), field);
    // IsKnownKey lets only five keys in, so every key left here is baud.
    return NamingField(ParseInteger(option, value, kBaudRange, meter.settings.Baudrate), field);
}

bool IsKnownKey(const QString& key)
{
    static const QStringList kKnown { QStringLiteral("tz"), QStringLiteral("timeout"), QStringLiteral("delay"),
        QStringLiteral("parity"), QStringLiteral("baud") };
    return kKnown.contains(key);
}

} // namespace

// A field of the connection never holds "=", so any field that does is checked as key=value.
bool IsKeyValueField(const QString& field)
{
    // No connection field holds "=": whatever does is a key=value field, checked as one.
    return field.contains(u'=');
}

std::optional<UsageError> ParseTimeZone(const QString& option, const QString& text, QTimeZone& zone)
{
    // An empty name is refused before the zone lookup; the lookup takes the name's UTF-8 bytes.
    const QByteArray id = text.toUtf8();
    if (text.isEmpty() || !QTimeZone::isTimeZoneIdAvailable(id))
        return Refusal(UsageProblem::BadTimeZone, option, text);
    // The zone is replaced only when the name is found.
    zone = QTimeZone(id);
    return std::nullopt;
}

std::optional<UsageError> ApplyKeyValueFields(const QString& option, const QStringList& fields, MeterTarget& meter)
{
    // One set for known keys and tags alike: "tz=UTC,tz=Europe/Moscow" is refused as Repeated.
    QSet<QString> seen;
    MeterTags tags;
    for (const QString& field : fields) {
        if (!IsKeyValueField(field)) return Refusal(UsageProblem::UnexpectedTargetField, option, field);
        // Splits at the first "=": "note=a=b" gives the key "note" and the value "a=b".
        const QString key = field.section(u'=', 0, 0);
        const QString value = field.section(u'=', 1);
        // The whole field is checked for control characters before its key or value is judged.
        if (auto error = CheckNoControlCharacter(option, field)) return error;
        if (seen.contains(key)) return Refusal(UsageProblem::Repeated, option, field);
        seen.insert(key);
        // A known key never becomes a tag.
        if (IsKnownKey(key)) {
            if (auto error = ApplyKnownField(option, field, key, value, meter)) return error;
            continue;
        }
        if (auto error = CheckTagKey(option, field, key)) return error;
        if (auto error = CheckTagValue(option, field, value)) return error;
        // Tags are gathered apart and reach the meter only when every field passes, though known
        // fields may already have changed it.
        tags[key] = value;
    }
    // Replaces any tags the meter had; an empty field list leaves it with none.
    meter.tags = std::move(tags);
    return std::nullopt;
}
