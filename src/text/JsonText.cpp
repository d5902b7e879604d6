// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/JsonText.h"

#include <QJsonArray>
#include <QLocale>

#include <array>
#include <charconv>
#include <cmath>

namespace {

void AppendString(QString& out, const QString& text)
{
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'"':
            out += QStringLiteral("\\\"");
            break;
        case u'\\':
            out += QStringLiteral("\\\\");
            break;
        case u'\n':
            out += QStringLiteral("\\n");
            break;
        case u'\r':
            out += QStringLiteral("\\r");
            break;
        case u'\t':
            out += QStringLiteral("\\t");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x2028 || c.unicode() == 0x2029)
                out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += u'"';
}

void AppendNumber(QString& out, const QJsonValue& value)
{
    // A value that toVariant reports as a 64-bit integer is written in its full digits, never in
    // exponent form.
    const QVariant held = value.toVariant();
    if (held.typeId() == QMetaType::LongLong) {
        out += QString::number(held.toLongLong());
        return;
    }
    const double number = value.toDouble();
    // JSON has no NaN or infinity, so such a number becomes null.
    if (!std::isfinite(number)) {
        out += QStringLiteral("null");
        return;
    }
    // The shortest 'g' form that reads back as the same double; QString::number uses no locale, so
    // the point stays '.'.
    out += QString::number(number, 'g', QLocale::FloatingPointShortest);
}

void Append(QString& out, const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        out += QStringLiteral("null");
        break;
    case QJsonValue::Bool:
        out += value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case QJsonValue::Double:
        AppendNumber(out, value);
        break;
    case QJsonValue::String:
        AppendString(out, value.toString());
        break;
    case QJsonValue::Array: {
        out += u'[';
        bool first = true;
        for (const QJsonValue& item : value.toArray()) {
            if (!first) out += u',';
            first = false;
            Append(out, item);
        }
        out += u']';
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        const QString typeKey = QStringLiteral("type");
        out += u'{';
        bool first = true;
        const auto member = [&](const QString& key, const QJsonValue& item) {
            if (!first) out += u',';
            first = false;
            AppendString(out, key);
            out += u':';
            Append(out, item);
        };
        // "type" is written first when present; the rest follow in QJsonObject's own key order,
        // which is sorted, and the check keeps "type" from appearing twice.
        if (object.contains(typeKey)) member(typeKey, object.value(typeKey));
        for (auto it = object.begin(); it != object.end(); ++it)
            if (it.key() != typeKey) member(it.key(), it.value());
        out += u'}';
        break;
    }
    }
}

} // namespace

QString JsonText(const QJsonValue& value)
{
    QString out;
    Append(out, value);
    return out;
}

QString JsonLineText(const QJsonObject& object)
{
    // JsonText never emits a raw line break, because AppendString escapes \n and \r, so the
    // appended one ends the record.
    return JsonText(object) + u'\n';
}

QJsonValue JsonFloat(float value)
{
    // to_chars prints the float as the shortest text that reads back as that float, e.g. "0.1" for
    // 0.1f, and from_chars reads that text as a double, so JsonText later prints "0.1" rather than
    // the float's exact binary value.
    if (!std::isfinite(value)) return QJsonValue(QJsonValue::Null);
    std::array<char, 32> text {};
    const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
    // widened starts as the float's exact value and is kept if the parse fails.
    double widened = value;
    std::from_chars(text.data(), written.ptr, widened);
    return widened;
}
