// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs `action` once, as soon as `condition` holds, from whatever event loop
// runs then: typically a modal exec() of the code under test, which a test
// cannot otherwise reach. Polls until then; stops polling with `context` gone.
inline void WhenTrue(QObject* context, std::function<bool()> condition, std::function<void()> action)
{
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout,
        [poll, guard = QPointer<QObject>(context), condition = std::move(condition), action = std::move(action)] {
            if (!guard) {
                poll->stop();
                poll->deleteLater();
                return;
            }
            if (!condition()) return;
            poll->stop();
            poll->deleteLater();
            action();
        });
    poll->start(5);
}

// Runs `action` once, as soon as `window` shows (typically inside its modal
// exec()), so a test can drive a dialog that the code under test opens.
inline void WhenShown(QWidget* window, std::function<void()> action)
{
    WhenTrue(
        window, [window] { return window->isVisible(); }, std::move(action));
}
