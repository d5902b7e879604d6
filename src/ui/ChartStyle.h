// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QValueAxis>

// What the charts share, so that a quantity looks the same in each of them:
// the volume and the flow rate in blue, the pressure in red.
inline const QColor kVolumeAndFlowColor(0x2a, 0x6f, 0xbb);
inline const QColor kPressureColor(0xc0, 0x39, 0x2b);

// An axis in the colour of the line it measures: its line, labels and title.
inline void StyleValueAxis(QValueAxis& axis, const QColor& color)
{
    axis.setLinePenColor(color);
    axis.setLabelsColor(color);
    axis.setTitleBrush(color);
}
