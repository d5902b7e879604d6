// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/BarePanels.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace {

// A list has few states (active or not, hovered, alternate rows, focus): more
// than this many kept means something changes at every paint, and they start again.
constexpr std::size_t kStatesKept = 32;

// Big enough for a frame or a gradient to show, small enough to clear at once.
constexpr int kProbeWidth = 64;
constexpr int kProbeHeight = 32;

} // namespace

bool BarePanels::drawsNothing(
    const QStyle* style, const QStyleOptionViewItem& item, const QPalette& viewPalette, const QWidget* widget)
{
    if ((item.state & QStyle::State_Selected) || item.backgroundBrush.style() != Qt::NoBrush) return false;
    const qint64 palette = viewPalette.cacheKey();
    for (const Seen& known : seen_)
        if (known.style == style && known.state == item.state && known.features == item.features
            && known.position == item.viewItemPosition && known.palette == palette)
            return known.drawsNothing;
    if (seen_.size() >= kStatesKept) seen_.clear();
    const bool nothing = probe(style, item, widget);
    seen_.push_back(
        { QPointer<const QStyle>(style), item.state, item.features, item.viewItemPosition, palette, nothing });
    return nothing;
}

bool BarePanels::probe(const QStyle* style, const QStyleOptionViewItem& item, const QWidget* widget)
{
    QImage canvas(kProbeWidth, kProbeHeight, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        QStyleOptionViewItem panel = item;
        panel.rect = canvas.rect();
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, &painter, widget);
    }
    for (int y = 0; y < canvas.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        if (std::any_of(line, line + canvas.width(), [](QRgb pixel) { return pixel != 0; })) return false;
    }
    return true;
}
