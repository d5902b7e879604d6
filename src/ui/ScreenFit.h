// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QWidget;

// Keeps every window of the program on its screen: as it opens, a window wider
// or taller than the screen's free area is shrunk to it (down to its minimum
// size) and one that reaches past an edge is moved back in.
class ScreenFit : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Fits `window` into the available area of the screen it opens on.
void FitWindowToScreen(QWidget& window);
