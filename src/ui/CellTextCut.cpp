// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/CellTextCut.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPaintDevice>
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

// Texts this short come again and again in a list (arrows, names, numbers,
// times): each is laid out the first time only. The longer ones rarely repeat.
constexpr qsizetype kShortText = 24;
// Short texts kept per font; beyond it they are let go and laid out afresh.
constexpr qsizetype kShortTextsKept = 512;

// Not one of the characters QPainter::drawText() turns into others before
// laying a text out, nor a space at either end, which it counts in the width
// and, right-aligned, in the offset.
bool DrawnAsWritten(const QString& text)
{
    return !text.isEmpty() && !text.front().isSpace() && !text.back().isSpace()
        && std::none_of(
            text.cbegin(), text.cend(), [](QChar c) { return c == u'\n' || c == u'\r' || c == u'\t' || c == u'\x9c'; });
}

// The text as one line at the origin, however long, laid out as
// QPainter::drawText() lays it out; null when it makes no line.
std::shared_ptr<const QTextLayout> LayOutLine(const QString& text, const QFont& font, QPaintDevice* device)
{
    auto layout = std::make_shared<QTextLayout>(text, font, device);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft); // aligned when drawn, as drawText() does, not twice
    layout->setTextOption(option);
    layout->setCacheEnabled(true); // else the glyphs shaped for measuring are let go and shaped again to draw
    layout->beginLayout();
    QTextLine line = layout->createLine();
    if (!line.isValid()) {
        layout->endLayout();
        return nullptr;
    }
    line.setLineWidth(0x01000000); // drawText()'s width without wrapping
    line.setPosition(QPointF(0, 0));
    layout->endLayout();
    return layout;
}

// Draws a laid-out line where QPainter::drawText() would draw its text in
// `rect`: its vertical centring, its horizontal alignment, its clip when the
// line spills out of the rectangle.
void DrawLine(QPainter* painter, const QRect& rect, Qt::Alignment alignment, const QTextLayout& layout)
{
    const QTextLine line = layout.lineAt(0);
    const qreal width = line.naturalTextWidth();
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
}

} // namespace

CellTextCut::CellTextCut(QObject* parent)
    : QStyledItemDelegate(parent)
{
    fonts_.reserve(kFontsKept); // the memos are handed out by reference
}

CellTextCut::~CellTextCut() = default;

CellTextCut::FontMemo& CellTextCut::memoOf(const QFont& font, const QFontMetrics& metrics) const
{
    const qreal dpi = metrics.fontDpi();
    for (FontMemo& known : fonts_)
        if (known.dpi == dpi && known.font == font) return known;
    FontMemo measured { font, dpi, metrics.averageCharWidth(), NarrowestAdvance(metrics), {} };
    if (fonts_.size() < kFontsKept) return fonts_.emplace_back(std::move(measured));
    unkept_ = std::move(measured);
    return unkept_;
}

bool CellTextCut::cutToCell(QStyleOptionViewItem* option, const FontMemo& memo)
{
    if (!option->features.testFlag(QStyleOptionViewItem::HasDisplay)) return false;
    // Two characters beyond the most that could fit: a cut text still overflows, and is elided as the whole was.
    const qsizetype most = option->rect.width() / memo.narrowest + 2;
    if (option->text.size() <= most) return false;
    option->text.truncate(most);
    if (option->text.back().isHighSurrogate()) option->text.chop(1);
    return true;
}

void CellTextCut::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    cutToCell(option, memoOf(option->font, option->fontMetrics));
}

std::shared_ptr<const QTextLayout> CellTextCut::fittingLayout(
    QPainter* painter, const QString& text, const QRect& textRect, FontMemo& memo)
{
    // A text that plainly overflows is not laid out only to learn it: it is elided at once.
    if (text.size() * memo.average > textRect.width() * 5 / 4) return nullptr;
    // Right to left is left to drawText(): the pixels are held to the style's for left to right.
    if (!DrawnAsWritten(text) || painter->layoutDirection() != Qt::LeftToRight) return nullptr;
    // A layout is made for one resolution: a short one is kept only for the memo's.
    const bool keep = text.size() <= kShortText && painter->device()->logicalDpiY() == memo.dpi;
    std::shared_ptr<const QTextLayout> layout;
    if (keep) layout = memo.shortTexts.value(text);
    if (!layout) {
        layout = LayOutLine(text, painter->font(), painter->device());
        if (!layout) return nullptr;
        if (keep) {
            if (memo.shortTexts.size() >= kShortTextsKept) memo.shortTexts.clear();
            memo.shortTexts.insert(text, layout);
        }
    }
    if (layout->lineAt(0).naturalTextWidth() + 1 > textRect.width()) return nullptr;
    return layout;
}

void CellTextCut::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem item = option;
    QStyledItemDelegate::initStyleOption(&item, index);
    FontMemo& memo = memoOf(item.font, item.fontMetrics);
    // A cut text overflows its cell: it goes straight to its elision.
    const bool cut = cutToCell(&item, memo);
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
    if (!barePanels_.drawsNothing(style, item, option.palette, widget))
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
        const std::shared_ptr<const QTextLayout> fitting
            = cut ? nullptr : fittingLayout(painter, item.text, textRect, memo);
        if (fitting)
            DrawLine(painter, textRect, alignment, *fitting);
        else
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
