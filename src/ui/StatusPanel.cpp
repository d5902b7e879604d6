// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/StatusPanel.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace {

// Added to the widest text in PanelWidthFor.
constexpr int kPadding = 8; // room the status bar's frame and the text's own spacing take

} // namespace

StatusPanel::StatusPanel(QWidget* parent)
    : QLabel(parent)
{
}

void StatusPanel::setPanelText(const QString& text)
{
    setText(text);
    updateToolTip();
}

bool StatusPanel::showsWholeText() const
{
    // The text fits when its width in the panel's font is no more than the contents width; only
    // then is the tooltip dropped.
    return fontMetrics().horizontalAdvance(text()) <= contentsRect().width();
}

QSize StatusPanel::sizeHint() const
{
    // The text never asks for more room; the window decides the panel's width.
    return { 0, QLabel::sizeHint().height() };
}

// A zero minimum width lets the layout shrink the panel below its text, which is then elided.
QSize StatusPanel::minimumSizeHint() const
{
    return { 0, QLabel::minimumSizeHint().height() };
}

void StatusPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    // Elided in the middle, so a long store name or path keeps its start and end in view.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width());
    style()->drawItemText(
        &painter, area, static_cast<int>(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

void StatusPanel::resizeEvent(QResizeEvent* event)
{
    // A new width can hide or reveal part of the text, so the tooltip is decided again.
    QLabel::resizeEvent(event);
    updateToolTip();
}

void StatusPanel::updateToolTip()
{
    setToolTip(showsWholeText() ? QString() : text());
}

int PanelWidthFor(const QFont& font, const QStringList& texts)
{
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    // The widest text plus padding: texts 120 and 180 pixels wide give 188.
    return widest + kPadding;
}
