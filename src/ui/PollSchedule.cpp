// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/PollSchedule.h"

#include <QPointer>

#include <algorithm>

PollSchedule::PollSchedule(Poll poll, QObject* parent)
    : QObject(parent)
    , poll_(std::move(poll))
{
    // Single shot: only pollOnce re-arms it after a poll ends, so a slow poll never overlaps the
    // next.
    next_.setSingleShot(true);
    connect(&next_, &QTimer::timeout, this, [this] {
        if (running_) pollOnce(generation_);
    });
}

void PollSchedule::start(int periodMs)
{
    // A negative period is taken as 0, so each next poll is asked for as soon as the last one
    // ends.
    periodMs_ = std::max(periodMs, 0);
    running_ = true;
    // A poll still awaiting from an earlier start sees a different generation and ends without
    // arming the timer.
    ++generation_;
    next_.stop();
    pollOnce(generation_);
}

void PollSchedule::stop()
{
    running_ = false;
    ++generation_;
    next_.stop();
}

Detached PollSchedule::pollOnce(quint64 generation)
{
    const QPointer<PollSchedule> alive(this);
    Turn turn;
    turn.stillWanted = [alive, generation] { return alive && alive->generation_ == generation; };
    turn.exchangeBegins = [alive] {
        if (!alive) return;
        alive->exchangeStarted_.start();
        alive->exchangeRunning_ = true;
    };
    const bool goOn = co_await poll_(std::move(turn));
    if (!alive) co_return;
    exchangeRunning_ = false;
    if (generation != generation_) co_return;
    if (!goOn) {
        stop();
        emit endedByFailure();
        co_return;
    }
    // The wait is the period minus the exchange's time: a 1000 ms period after a 300 ms exchange
    // waits 700 ms, after a 1500 ms exchange 0 ms.
    const qint64 spent = exchangeStarted_.isValid() ? exchangeStarted_.elapsed() : 0;
    next_.start(static_cast<int>(std::max<qint64>(0, periodMs_ - spent)));
}
