// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CellTextCut.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

// No character of the text is narrower than this: the narrowest of those that come often.
int NarrowestAdvance(const QFontMetrics& metrics)
{
    int narrowest = metrics.horizontalAdvance(QLatin1Char(' '));
    for (const QChar c : QStringLiteral(".,:;'|!ilI1()[]-"))
        narrowest = std::min(narrowest, metrics.horizontalAdvance(c));
    return std::max(1, narrowest);
}

} // namespace

void CellTextCut::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!option->features.testFlag(QStyleOptionViewItem::HasDisplay)) return;
    // Two characters beyond the most that could fit: a cut text still overflows, and is elided as the whole was.
    const qsizetype most = option->rect.width() / NarrowestAdvance(option->fontMetrics) + 2;
    if (option->text.size() <= most) return;
    option->text.truncate(most);
    if (option->text.back().isHighSurrogate()) option->text.chop(1);
}
