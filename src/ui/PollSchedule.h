// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/Task.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

// When the poll of the current data runs: one poll at a time, the next one a
// period after the last one's exchange began (a slow reply is not waited for
// twice), its timer armed only once a poll has ended, so it never starts an
// exchange while another runs. A poll that fails ends the polling.
class PollSchedule : public QObject {
    Q_OBJECT

public:
    // What one poll is told: whether it is still wanted (after waiting its turn
    // at the link), and where to say that its exchange begins.
    struct Turn {
        std::function<bool()> stillWanted;
        std::function<void()> exchangeBegins;
    };
    // One poll: true to go on polling, false to end.
    using Poll = std::function<Task<bool>(Turn)>;

    explicit PollSchedule(Poll poll, QObject* parent = nullptr);

    // Polls now, then every `periodMs` until stop(); a running poll started by
    // an earlier start() ends without effect.
    void start(int periodMs);
    void stop();
    bool running() const { return running_; }
    // A poll has its turn at the link and its exchange is under way.
    bool exchangeRunning() const { return exchangeRunning_; }

signals:
    // A poll failed and the polling ended by itself.
    void endedByFailure();

private:
    Detached pollOnce(quint64 generation);

    Poll poll_;
    QTimer next_;
    QElapsedTimer exchangeStarted_;
    int periodMs_ = 1000;
    bool running_ = false;
    bool exchangeRunning_ = false;
    quint64 generation_ = 0; // a poll of an earlier start ends without effect
};
