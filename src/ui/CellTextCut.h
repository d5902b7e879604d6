// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QStyledItemDelegate>

#include <vector>

// Paints a plain text cell as the style does, pixel for pixel, but lays out
// only as much of its text as the cell can show and a little more, so it still
// elides where it would have: laying out a frame's whole hex dump to show a few
// dozen characters of it was most of the cost of painting the traffic
// monitor's list. A text that fits is laid out once, to measure and to draw
// (the style lays it out three times: for its size, its elision and its
// drawing); one that overflows twice, to elide it and to draw what is left.
// Cells with an icon, a check box or wrapped text are left to the style.
class CellTextCut : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

    // What the cut needs to know of a cell's font, measured once per font (a
    // list has few fonts, one per column at most).
    struct FontWidths {
        QFont font;
        qreal dpi = 0; // tells the same font on a screen of another resolution apart
        int average = 0;
        int narrowest = 0;
    };

private:
    FontWidths widthsOf(const QFont& font, const QFontMetrics& metrics) const;

    mutable std::vector<FontWidths> widths_;
};
