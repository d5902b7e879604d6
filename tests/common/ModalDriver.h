#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs `action` once, as soon as `window` shows (typically inside its modal
// exec()), so a test can drive a dialog that the code under test opens.
inline void WhenShown(QWidget* window, std::function<void()> action)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, target = QPointer<QWidget>(window), action = std::move(action)] {
        if (!target || !target->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        action();
    });
    poll->start(5);
}
