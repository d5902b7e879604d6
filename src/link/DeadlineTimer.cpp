// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/DeadlineTimer.h"

#include <algorithm>

DeadlineTimer::DeadlineTimer(std::function<void()> expired)
    : expired_(std::move(expired))
{
    timer_.setSingleShot(true);
    // A coarse timer may fire a little early; the line's time-outs must last at least as long as asked.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { onTimeout(); });
}

void DeadlineTimer::start(int ms)
{
    const Clock::time_point now = Clock::now();
    const Clock::duration interval = std::chrono::milliseconds(std::max(ms, 0));
    deadline_ = now + interval;
    armed_ = true;
    // A timer still running for an earlier deadline fires first and re-arms.
    if (!timer_.isActive() || firesBy_ > deadline_) arm(now, interval);
}

void DeadlineTimer::arm(Clock::time_point now, Clock::duration left)
{
    // Whole milliseconds, rounded up: the QTimer's unit, never short of the deadline.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left);
    timer_.start(ms);
    firesBy_ = now + ms;
}

void DeadlineTimer::onTimeout()
{
    if (!armed_) return;
    const Clock::time_point now = Clock::now();
    if (now < deadline_) {
        arm(now, deadline_ - now);
        return;
    }
    armed_ = false;
    expired_();
}
