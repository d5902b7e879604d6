// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CellTextCut.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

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

constexpr std::size_t kFontsKept = 8;

} // namespace

int CellTextCut::narrowestAdvance(const QFont& font, const QFontMetrics& metrics) const
{
    const int averageWidth = metrics.averageCharWidth();
    for (const FontAdvance& known : advances_)
        if (known.averageWidth == averageWidth && known.font == font) return known.narrowest;
    const int narrowest = NarrowestAdvance(metrics);
    if (advances_.size() < kFontsKept) advances_.push_back({ font, averageWidth, narrowest });
    return narrowest;
}

void CellTextCut::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!option->features.testFlag(QStyleOptionViewItem::HasDisplay)) return;
    // Two characters beyond the most that could fit: a cut text still overflows, and is elided as the whole was.
    const qsizetype most = option->rect.width() / narrowestAdvance(option->font, option->fontMetrics) + 2;
    if (option->text.size() <= most) return;
    option->text.truncate(most);
    if (option->text.back().isHighSurrogate()) option->text.chop(1);
}

void CellTextCut::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    constexpr auto kOwnLayout = QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasCheckIndicator
        | QStyleOptionViewItem::WrapText;
    if ((item.features & kOwnLayout) || (item.state & QStyle::State_Editing)) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const QWidget* widget = item.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    painter->save();
    painter->setClipRect(item.rect);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, widget);
    if (!item.text.isEmpty()) {
        QPalette::ColorGroup group = item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        if (group == QPalette::Normal && !(item.state & QStyle::State_Active)) group = QPalette::Inactive;
        painter->setPen(item.palette.color(
            group, item.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
        const QRect textRect = item.rect.adjusted(margin, 0, -margin, 0);
        painter->setFont(item.font);
        painter->drawText(textRect, QStyle::visualAlignment(item.direction, item.displayAlignment),
            item.fontMetrics.elidedText(item.text, item.textElideMode, textRect.width()));
    }
    if (item.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(item);
        focus.rect = style->subElementRect(QStyle::SE_ItemViewItemFocusRect, &item, widget);
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        const QPalette::ColorGroup group = item.state & QStyle::State_Enabled ? QPalette::Normal : QPalette::Disabled;
        focus.backgroundColor
            = item.palette.color(group, item.state & QStyle::State_Selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
    painter->restore();
}
