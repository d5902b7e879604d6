// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTimer>

#include <chrono>
#include <functional>

// A time-out started and stopped for every exchange, at the cost of reading
// the clock: the QTimer under it is left running when the time-out stops or
// moves later (registering a timer with the event dispatcher is the costly
// part), and when it fires early for the deadline set since, it re-arms itself
// for what is left. It never fires before the deadline, as a precise QTimer.
class DeadlineTimer {
public:
    explicit DeadlineTimer(std::function<void()> expired);
    DeadlineTimer(const DeadlineTimer&) = delete;
    DeadlineTimer& operator=(const DeadlineTimer&) = delete;

    // The time-out ends `ms` from now (a deadline set before is replaced).
    void start(int ms);
    void stop() { armed_ = false; }
    bool isActive() const { return armed_; }

private:
    using Clock = std::chrono::steady_clock;

    void arm(Clock::time_point now, Clock::duration left);
    void onTimeout();

    QTimer timer_;
    std::function<void()> expired_;
    Clock::time_point deadline_;
    Clock::time_point firesBy_; // the QTimer's own deadline while it runs
    bool armed_ = false;
};
