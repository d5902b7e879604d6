// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/Task.h"

#include <QEventLoop>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <optional>

// Runs a task on the event loop until it ends, for tests (a test may run a
// loop of its own; the program never does). A task that does not end in time
// is a fault of the code under test; the test program stops there rather than
// leave the task to run on a stack that is gone.
namespace await_detail {

template <typename Ended> void RunUntil(Ended ended, QEventLoop& loop, int timeoutMs)
{
    if (ended()) return;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [timeoutMs] {
        std::fprintf(stderr, "a task did not end within %d ms\n", timeoutMs);
        std::abort();
    });
    limit.start(timeoutMs);
    loop.exec();
}

} // namespace await_detail

template <typename T> T Await(Task<T> task, int timeoutMs = 60000)
{
    std::optional<T> result;
    QEventLoop loop;
    Start(std::move(task), [&result, &loop](T value) {
        result.emplace(std::move(value));
        loop.quit();
    });
    await_detail::RunUntil([&result] { return result.has_value(); }, loop, timeoutMs);
    return std::move(*result);
}

inline void Await(Task<void> task, int timeoutMs = 60000)
{
    bool done = false;
    QEventLoop loop;
    Start(std::move(task), [&done, &loop] {
        done = true;
        loop.quit();
    });
    await_detail::RunUntil([&done] { return done; }, loop, timeoutMs);
}
