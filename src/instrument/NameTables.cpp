#include "instrument/NameTables.h"

const QStringList& ProbePulseNames()
{
    static const QStringList names { QStringLiteral("18 В"), QStringLiteral("35 В") };
    return names;
}

const QStringList& SensitivityNames()
{
    static const QStringList names { QStringLiteral("12 мВ"), QStringLiteral("7 мВ"), QStringLiteral("4 мВ"),
        QStringLiteral("2 мВ") };
    return names;
}

const QStringList& DisplayOffNames()
{
    static const QStringList names { QStringLiteral("Никогда"), QStringLiteral("Через 5 минут"),
        QStringLiteral("Через 10 минут"), QStringLiteral("Через 15 минут"), QStringLiteral("Через 30 миунт"),
        QStringLiteral("Через 60 минут") };
    return names;
}

QString NameOrIndex(const QStringList& names, std::uint16_t index)
{
    if (index < names.size()) return names.at(index);
    return QString::number(index);
}
