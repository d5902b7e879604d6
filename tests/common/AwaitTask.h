#pragma once

#include "link/Task.h"

#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <optional>

// Runs a task on the event loop until it ends, for tests. A task that does
// not end in time is a fault of the code under test; the test program stops
// there rather than leave the task to run on a stack that is gone.
template <typename T> T Await(Task<T> task, int timeoutMs = 60000)
{
    std::optional<T> result;
    Start(std::move(task), [&result](T value) { result.emplace(std::move(value)); });
    if (!result && !QTest::qWaitFor([&result] { return result.has_value(); }, timeoutMs)) {
        std::fprintf(stderr, "a task did not end within %d ms\n", timeoutMs);
        std::abort();
    }
    return std::move(*result);
}

inline void Await(Task<void> task, int timeoutMs = 60000)
{
    bool done = false;
    Start(std::move(task), [&done] { done = true; });
    if (!done && !QTest::qWaitFor([&done] { return done; }, timeoutMs)) {
        std::fprintf(stderr, "a task did not end within %d ms\n", timeoutMs);
        std::abort();
    }
}
