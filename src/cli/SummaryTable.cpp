// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SummaryTable.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// A number for people: the locale's decimal separator, as every number of the text has it.
QString SecondsText(double seconds)
{
    const QString point = QLocale().decimalPoint();
    return QString::number(seconds, 'f', 1).replace(QLatin1Char('.'), point.isEmpty() ? QStringLiteral(".") : point);
}

} // namespace

QString SummaryText(const std::vector<MeterSummary>& rows)
{
    using Row = std::array<QString, 5>;
    std::vector<Row> table { { QStringLiteral("Прибор"), QStringLiteral("Результат"), QStringLiteral("Записей"),
        QStringLiteral("Секунд"), QStringLiteral("Причина") } };
    for (const MeterSummary& row : rows)
        table.push_back({ row.name, MeterResultText(row.outcome.result), QString::number(row.outcome.records),
            SecondsText(row.seconds), row.outcome.message });
    std::array<qsizetype, 4> widths {};
    for (const Row& row : table)
        for (std::size_t column = 0; column < widths.size(); ++column)
            widths[column] = std::max(widths[column], row[column].size());
    QString text;
    for (const Row& row : table) {
        // Names and words to the left, numbers to the right; the reason runs to the end of the line.
        QString line = row[0].leftJustified(widths[0]) + QStringLiteral("  ") + row[1].leftJustified(widths[1])
            + QStringLiteral("  ") + row[2].rightJustified(widths[2]) + QStringLiteral("  ")
            + row[3].rightJustified(widths[3]);
        if (!row[4].isEmpty()) line += QStringLiteral("  ") + row[4];
        text += line + QLatin1Char('\n');
    }
    return text;
}
