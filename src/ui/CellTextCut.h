// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStyledItemDelegate>

// Hands the style only as much of a cell's text as the cell can show, and a
// little more, so it still elides where it would have: laying out a frame's
// whole hex dump to show a few dozen characters of it was most of the cost of
// painting the traffic monitor's list.
class CellTextCut : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
