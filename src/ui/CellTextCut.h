// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/BarePanels.h"

#include <QFont>
#include <QHash>
#include <QStyledItemDelegate>

#include <memory>
#include <vector>

class QTextLayout;

// Paints a plain text cell as the style does, pixel for pixel, but lays out
// only as much of its text as the cell can show and a little more, so it still
// elides where it would have: laying out a frame's whole hex dump to show a few
// dozen characters of it was most of the cost of painting the traffic
// monitor's list. A text that fits is laid out once, to measure and to draw
// (the style lays it out three times: for its size, its elision and its
// drawing), and a short one (an arrow, a link's name, a time) only the first
// time it is seen; one that overflows twice, to elide it and to draw what is
// left. Cells with an icon, a check box or wrapped text are left to the style.
class CellTextCut : public QStyledItemDelegate {
public:
    explicit CellTextCut(QObject* parent = nullptr);
    ~CellTextCut() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

    // What the cut needs to know of a cell's font, measured once per font (a
    // list has few fonts, one per column at most), and the short texts laid
    // out in it.
    struct FontMemo {
        QFont font;
        qreal dpi = 0; // tells the same font on a screen of another resolution apart
        int average = 0;
        int narrowest = 0;
        QHash<QString, std::shared_ptr<const QTextLayout>> shortTexts;
    };

private:
    FontMemo& memoOf(const QFont& font, const QFontMetrics& metrics) const;
    // Leaves no more of the text than the cell can show and a little more; true when it cut.
    static bool cutToCell(QStyleOptionViewItem* option, const FontMemo& memo);
    // The layout of a text that fits the cell's width, or null when it may not fit.
    static std::shared_ptr<const QTextLayout> fittingLayout(
        QPainter* painter, const QString& text, const QRect& textRect, FontMemo& memo);

    mutable std::vector<FontMemo> fonts_;
    mutable FontMemo unkept_; // a font beyond those kept, measured again each time
    mutable BarePanels barePanels_;
};
