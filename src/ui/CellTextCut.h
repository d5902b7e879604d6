// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QStyledItemDelegate>

#include <vector>

// Paints a plain text cell as the style does, pixel for pixel, but lays its
// text out once instead of three times (for its size, its elision and its
// drawing), and only as much of it as the cell can show and a little more, so
// it still elides where it would have: laying out a frame's whole hex dump to
// show a few dozen characters of it was most of the cost of painting the
// traffic monitor's list. Cells with an icon, a check box or wrapped text are
// left to the style.
class CellTextCut : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

private:
    // The narrowest advance of a cell's font, measured once per font (a list has few fonts, one per column at most).
    int narrowestAdvance(const QFont& font, const QFontMetrics& metrics) const;

    struct FontAdvance {
        QFont font;
        int averageWidth = 0; // tells the same font on a screen of another resolution apart
        int narrowest = 0;
    };
    mutable std::vector<FontAdvance> advances_;
};
