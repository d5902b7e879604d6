// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/Task.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace {

// Null until SetUncaughtExceptionHandler is called; atomic, so the handler may be set on one
// thread and read on another.
std::atomic<UncaughtExceptionHandler> uncaughtHandler { nullptr };

} // namespace

void SetUncaughtExceptionHandler(UncaughtExceptionHandler handler)
{
    uncaughtHandler.store(handler);
}

void ReportUncaughtException(std::exception_ptr exception) noexcept
{
    // With a handler set, it alone reports the exception and the program goes on; only an absent
    // or throwing handler leads to printing and abort.
    if (const UncaughtExceptionHandler handler = uncaughtHandler.load()) {
        try {
            handler(exception);
            return;
        } catch (...) {
            // A handler that throws itself has nothing left to tell it to.
        }
    }
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "uncaught exception: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "uncaught exception\n");
    }
    std::abort();
}
