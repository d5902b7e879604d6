// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QEventLoop>
#include <QTimer>

// Runs the event loop until `done` holds, at most `timeoutMs`; true when it
// holds. QTest::qWaitFor sleeps 10 ms between its rounds of events, which an
// operation made of many short waits (an archive reading: a write, a reply,
// the next request) pays at every step; this loop wakes for every event, so
// the operation runs at its own pace while the test waits.
template <typename Predicate> bool RunEventsUntil(Predicate done, int timeoutMs = 5000)
{
    if (done()) return true;
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    check.start(1);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(timeoutMs);
    loop.exec();
    return done();
}
