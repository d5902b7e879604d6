// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/Waiter.h"

#include <QObject>
#include <QTimer>

// A pause on the link (before an archive request, around the modem's escape)
// that a coroutine co_awaits; an abort cuts it short.
class PauseTimer : public QObject {
    Q_OBJECT

public:
    PauseTimer()
    {
        timer_.setSingleShot(true);
        // A coarse timer may fire a little early; the modem's guard time must last at least as long as asked.
        timer_.setTimerType(Qt::PreciseTimer);
        connect(&timer_, &QTimer::timeout, this, [this] { done_.complete(true); });
    }
    ~PauseTimer() override { abort(); }

    bool active() const { return timer_.isActive(); }

    // True when the pause ran its time, false when it was cut short.
    Waiter<bool>::Awaiter wait(int ms)
    {
        if (timer_.isActive()) return done_.ready(false);
        done_.reset();
        timer_.start(std::max(ms, 0));
        return done_.wait();
    }
    // Cuts the pause short, also one that has just run its time but whose
    // coroutine has not gone on yet.
    void abort()
    {
        timer_.stop();
        done_.overrule(false);
    }
    // Resumes now a pause an abort cut short; only while the timer's owner is destroyed.
    void settleNow() { done_.settleNow(); }

private:
    QTimer timer_;
    Waiter<bool> done_ { false };
};
