// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

bool ScreenFit::eventFilter(QObject* watched, QEvent* event)
{
    // The show event comes before the window is mapped, so the fitted geometry is the first one seen.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        if (widget->isWindow() && (type == Qt::Window || type == Qt::Dialog)) FitWindowToScreen(*widget);
    }
    return QObject::eventFilter(watched, event);
}

void FitWindowToScreen(QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect available = screen->availableGeometry();
    // The frame as the platform knows it when the window opens; a window manager that frames it later adds its own.
    QMargins margins;
    if (const QWindow* handle = window.windowHandle()) margins = handle->frameMargins();
    const QSize frame(margins.left() + margins.right(), margins.top() + margins.bottom());
    const QSize room = available.size() - frame;
    const QSize fitted(std::max(std::min(window.width(), room.width()), window.minimumWidth()),
        std::max(std::min(window.height(), room.height()), window.minimumHeight()));
    if (fitted != window.size()) window.resize(fitted);

    const QRect outer = window.geometry().marginsAdded(margins);
    const int left = std::max(available.left(), std::min(outer.left(), available.right() + 1 - outer.width()));
    const int top = std::max(available.top(), std::min(outer.top(), available.bottom() + 1 - outer.height()));
    // move() places the frame's corner for a window already framed, the inside's otherwise.
    if (left != outer.left() || top != outer.top())
        window.move(window.pos() + QPoint(left - outer.left(), top - outer.top()));
}
