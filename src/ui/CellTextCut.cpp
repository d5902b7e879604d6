// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CellTextCut.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextLayout>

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

// Not one of the characters QPainter::drawText() turns into others before
// laying a text out, nor a space at either end, which it counts in the width
// and, right-aligned, in the offset.
bool DrawnAsWritten(const QString& text)
{
    return !text.isEmpty() && !text.front().isSpace() && !text.back().isSpace()
        && std::none_of(text.cbegin(), text.cend(),
            [](QChar c) { return c == u'\n' || c == u'\r' || c == u'\t' || c == u'\x9c'; });
}

// Draws one line of text as QPainter::drawText() does, from the same single
// layout that measured it, when it fits `rect` with a pixel to spare; false,
// drawing nothing, when it may not fit and must be elided first. Measuring the
// text for its elision and laying it out again to draw it shaped every fitting
// text twice.
bool DrawIfItFits(QPainter* painter, const QRect& rect, Qt::Alignment alignment, const QString& text, int averageWidth)
{
    // A text that plainly overflows is not laid out only to learn it: it is elided at once.
    if (text.size() * averageWidth > rect.width() * 5 / 4) return false;
    // Right to left is left to drawText(): the pixels are held to the style's for left to right.
    if (!DrawnAsWritten(text) || painter->layoutDirection() != Qt::LeftToRight) return false;
    QTextLayout layout(text, painter->font(), painter->device());
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft); // aligned here, as drawText() does, not twice
    layout.setTextOption(option);
    layout.setCacheEnabled(true); // else the glyphs shaped for measuring are let go and shaped again to draw
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (!line.isValid()) {
        layout.endLayout();
        return false;
    }
    line.setLineWidth(0x01000000); // one line, however long: drawText()'s width without wrapping
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    const qreal width = line.naturalTextWidth();
    if (width + 1 > rect.width()) return false;

    const qreal height = line.ascent() + line.descent();
    qreal y = 0;
    if (alignment & Qt::AlignBottom)
        y = rect.height() - height;
    else if (alignment & Qt::AlignVCenter)
        y = (rect.height() - height) / 2;
    qreal x = 0;
    if (alignment & Qt::AlignRight)
        x = rect.width() - line.horizontalAdvance();
    else if (alignment & Qt::AlignHCenter)
        x = (rect.width() - line.horizontalAdvance()) / 2;
    const bool spills = !QRectF(rect).contains(QRectF(rect.x() + x, rect.y() + y, width, height));
    if (spills) {
        painter->save();
        painter->setClipRect(rect, Qt::IntersectClip);
    }
    line.draw(painter, QPointF(rect.x() + x, rect.y() + y));
    if (spills) painter->restore();
    return true;
}

} // namespace

CellTextCut::FontWidths CellTextCut::widthsOf(const QFont& font, const QFontMetrics& metrics) const
{
    const qreal dpi = metrics.fontDpi();
    for (const FontWidths& known : widths_)
        if (known.dpi == dpi && known.font == font) return known;
    const FontWidths measured { font, dpi, metrics.averageCharWidth(), NarrowestAdvance(metrics) };
    if (widths_.size() < kFontsKept) widths_.push_back(measured);
    return measured;
}

void CellTextCut::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!option->features.testFlag(QStyleOptionViewItem::HasDisplay)) return;
    // Two characters beyond the most that could fit: a cut text still overflows, and is elided as the whole was.
    const qsizetype most = option->rect.width() / widthsOf(option->font, option->fontMetrics).narrowest + 2;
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
        const Qt::Alignment alignment = QStyle::visualAlignment(item.direction, item.displayAlignment);
        if (!DrawIfItFits(painter, textRect, alignment, item.text, widthsOf(item.font, item.fontMetrics).average))
            painter->drawText(
                textRect, alignment, item.fontMetrics.elidedText(item.text, item.textElideMode, textRect.width()));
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
