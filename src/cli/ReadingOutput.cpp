// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ReadingOutput.h"

QString ReadingText(const ReadingFields& fields)
{
    QString text;
    for (const ReadingField& field : fields)
        text += QStringLiteral("%1: %2\n").arg(field.label, field.text);
    return text;
}

QJsonObject ReadingJson(const ReadingFields& fields)
{
    QJsonObject object;
    for (const ReadingField& field : fields) {
        // The first field of a key wins and brings its "_text" companion; a later duplicate adds
        // nothing.
        if (object.contains(field.key)) continue;
        object.insert(field.key, field.value);
        if (field.textBeside) object.insert(field.key + QStringLiteral("_text"), field.text);
    }
    return object;
}
