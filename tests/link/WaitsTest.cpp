// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/AwaitTask.h"
#include "common/EventWait.h"
#include "link/OperationGate.h"
#include "link/Task.h"
#include "link/Waiter.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The waits every operation on the link is made of: where a coroutine goes on
// once its wait has ended, what becomes of it when the object it waits on goes
// away, and where an exception ends up.

namespace {

Task<int> WaitFor(Waiter<int>& waiter, std::vector<std::string>& steps)
{
    steps.push_back("waits");
    const int value = co_await waiter.wait();
    steps.push_back("goes on with " + std::to_string(value));
    co_return value;
}

TEST(Waits, ACompletedWaitGoesOnFromTheEventLoopNotInsideTheCallThatEndedIt)
{
    Waiter<int> waiter { -1 };
    std::vector<std::string> steps;
    std::optional<int> result;
    Start(WaitFor(waiter, steps), [&](int value) { result = value; });
    waiter.complete(7);
    steps.push_back("complete() returned");
    EXPECT_EQ(steps, (std::vector<std::string> { "waits", "complete() returned" }));
    ASSERT_TRUE(RunEventsUntil([&] { return result.has_value(); }, 1000));
    EXPECT_EQ(*result, 7);
    EXPECT_EQ(steps.back(), "goes on with 7");
}

TEST(Waits, AResultThatCameBeforeTheWaitIsTakenAtOnce)
{
    Waiter<int> waiter { -1 };
    waiter.complete(3);
    std::vector<std::string> steps;
    std::optional<int> result;
    Start(WaitFor(waiter, steps), [&](int value) { result = value; });
    EXPECT_EQ(result, 3);
}

TEST(Waits, AnAbortOverrulesAResultHandedOverButNotYetTaken)
{
    Waiter<int> waiter { -1 };
    std::vector<std::string> steps;
    std::optional<int> result;
    Start(WaitFor(waiter, steps), [&](int value) { result = value; });
    waiter.complete(7); // the reply came...
    waiter.overrule(0); // ...and the operator's abort in the same turn of the loop
    ASSERT_TRUE(RunEventsUntil([&] { return result.has_value(); }, 1000));
    EXPECT_EQ(*result, 0);
}

// The owner of a wait goes away while a coroutine waits on it: the coroutine
// goes on with the wait's "gone" value, in every build, never left hanging.
TEST(Waits, AWaiterDestroyedUnderAWaitEndsItWithItsGoneValue)
{
    auto waiter = std::make_unique<Waiter<int>>(-1);
    std::vector<std::string> steps;
    std::optional<int> result;
    Start(WaitFor(*waiter, steps), [&](int value) { result = value; });
    waiter.reset();
    ASSERT_TRUE(RunEventsUntil([&] { return result.has_value(); }, 1000));
    EXPECT_EQ(*result, -1);
}

TEST(Waits, AWaiterDestroyedAfterHandingOverLeavesTheResultWithTheCoroutine)
{
    auto waiter = std::make_unique<Waiter<int>>(-1);
    std::vector<std::string> steps;
    std::optional<int> result;
    Start(WaitFor(*waiter, steps), [&](int value) { result = value; });
    waiter->complete(5);
    waiter.reset();
    ASSERT_TRUE(RunEventsUntil([&] { return result.has_value(); }, 1000));
    EXPECT_EQ(*result, 5);
}

// A coroutine destroyed while its resume waits in the queue is never resumed.
TEST(Waits, ATaskDestroyedWhileItsResumeIsQueuedIsNeverResumed)
{
    Waiter<int> waiter { -1 };
    std::vector<std::string> steps;
    {
        Task<int> task = WaitFor(waiter, steps);
        task.await_suspend(std::noop_coroutine()).resume(); // runs up to its wait
        waiter.complete(1);
        EXPECT_EQ(QueuedCoroutineCount(), 1);
    }
    EXPECT_EQ(QueuedCoroutineCount(), 0);
    ResumeQueuedCoroutines();
    EXPECT_EQ(steps, (std::vector<std::string> { "waits" }));
}

TEST(Waits, SettleNowResumesAtOnceForAnOwnerBeingDestroyed)
{
    Waiter<int> waiter { -1 };
    std::vector<std::string> steps;
    std::optional<int> result;
    Start(WaitFor(waiter, steps), [&](int value) { result = value; });
    waiter.complete(9);
    waiter.settleNow();
    EXPECT_EQ(result, 9);
    EXPECT_EQ(QueuedCoroutineCount(), 0);
}

// The gate passes from the operation that ends straight to the first in line:
// nobody can take it in between, and the one in line goes on from the loop.
TEST(Waits, TheGateIsHandedOverWithNobodyTakingItInBetween)
{
    OperationGate gate;
    std::optional<OperationGate::Hold> first = gate.tryHold();
    ASSERT_TRUE(*first);
    bool secondHasIt = false;
    struct Second {
        static Detached Run(OperationGate& gate, bool& hasIt)
        {
            const OperationGate::Hold hold = co_await gate.acquire();
            hasIt = static_cast<bool>(hold);
        }
    };
    Second::Run(gate, secondHasIt);
    first.reset(); // the first operation ends
    EXPECT_TRUE(gate.held());
    EXPECT_FALSE(gate.tryHold()) << "a click in between finds the gate held";
    EXPECT_FALSE(secondHasIt);
    ResumeQueuedCoroutines();
    EXPECT_TRUE(secondHasIt);
    EXPECT_FALSE(gate.held()) << "the second operation ended and gave it back";
}

TEST(Waits, AGateDestroyedWithOperationsInLineEndsThemWithNoHold)
{
    auto gate = std::make_unique<OperationGate>();
    std::optional<OperationGate::Hold> running = gate->tryHold();
    std::optional<bool> got;
    struct InLine {
        static Detached Run(OperationGate& gate, std::optional<bool>& got)
        {
            const OperationGate::Hold hold = co_await gate.acquire();
            got = static_cast<bool>(hold);
        }
    };
    InLine::Run(*gate, got);
    running.reset(); // the running operation ends, handing the gate on
    EXPECT_FALSE(got.has_value());
    ResumeQueuedCoroutines();
    EXPECT_EQ(got, true);

    // The gate goes away under a running operation with another in line: the
    // one in line hears so at once, with no hold, and the running one's hold
    // lets go of nothing when it ends afterwards.
    OperationGate::Hold second = gate->tryHold();
    ASSERT_TRUE(second);
    std::optional<bool> third;
    InLine::Run(*gate, third);
    gate.reset();
    EXPECT_EQ(third, false);
    EXPECT_FALSE(second);
    second = OperationGate::Hold{};
}

Task<int> Throws()
{
    throw std::runtime_error("сбой");
    co_return 0;
}

Task<std::string> CatchesWhatItAwaited()
{
    try {
        co_await Throws();
    } catch (const std::exception& error) {
        co_return std::string(error.what());
    }
    co_return std::string();
}

TEST(Waits, AnExceptionReachesTheCoroutineThatAwaitsTheTask)
{
    EXPECT_EQ(Await(CatchesWhatItAwaited()), "сбой");
}

std::string gReported;

void RecordUncaught(std::exception_ptr exception)
{
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& error) {
        gReported = error.what();
    }
}

Detached ThrowsPastEveryCoroutine()
{
    co_await Throws();
}

TEST(Waits, AnExceptionNoCoroutineCatchesReachesTheProgramsHandler)
{
    SetUncaughtExceptionHandler(&RecordUncaught);
    gReported.clear();
    ThrowsPastEveryCoroutine();
    SetUncaughtExceptionHandler(nullptr);
    EXPECT_EQ(gReported, "сбой");
}

} // namespace
