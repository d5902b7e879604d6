// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <vector>

// Tells whether the style paints anything at all on an item's panel that is
// neither selected nor given a background of its own. Most styles paint
// nothing there, yet asking them costs as much as drawing a short text (Fusion
// works out its frame colours at every call); a list of thousands of such
// cells need not ask. Each style learns it by painting the panel once, in
// each state and view palette it is asked about, on a clear image.
class BarePanels {
public:
    // True when drawing the panel of `item` would leave the cell as it is.
    // `viewPalette` is the view's: the cell's own differs from it only in the
    // colour of its text (a new copy for each cell), which a panel is not
    // drawn in.
    bool drawsNothing(
        const QStyle* style, const QStyleOptionViewItem& item, const QPalette& viewPalette, const QWidget* widget);

private:
    struct Seen {
        QPointer<const QStyle> style; // null once the style is gone, so a new one at its address is not taken for it
        QStyle::State state;
        QStyleOptionViewItem::ViewItemFeatures features;
        QStyleOptionViewItem::ViewItemPosition position;
        qint64 palette = 0;
        bool drawsNothing = false;
    };

    static bool probe(const QStyle* style, const QStyleOptionViewItem& item, const QWidget* widget);

    std::vector<Seen> seen_;
};
