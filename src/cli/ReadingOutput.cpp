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
    for (const ReadingField& field : fields)
        if (!object.contains(field.key)) object.insert(field.key, field.value);
    return object;
}
