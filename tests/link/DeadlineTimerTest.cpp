// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/DeadlineTimer.h"
#include "common/EventWait.h"

#include <QElapsedTimer>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

// The time-out under every exchange: started and stopped for each one, its
// timer kept running between them, and never ending before it was asked to.

namespace {

struct Restart {
    const char* name;
    int firstMs; // the deadline set first, then left or stopped
    bool stopFirst;
    int afterMs; // when the second deadline is set
    int secondMs;
};

class DeadlineTimerRestart : public testing::TestWithParam<Restart> { };

TEST_P(DeadlineTimerRestart, EndsNoSoonerThanTheLastDeadlineAndOnlyOnce)
{
    const Restart& c = GetParam();
    int expired = 0;
    qint64 expiredAtMs = -1;
    QElapsedTimer clock;
    DeadlineTimer timer([&] {
        ++expired;
        expiredAtMs = clock.elapsed();
    });
    clock.start();
    timer.start(c.firstMs);
    if (c.stopFirst) timer.stop();
    RunEventsUntil([&] { return clock.elapsed() >= c.afterMs; }, c.afterMs + 1000);
    ASSERT_EQ(expired, 0) << "the first deadline was replaced before it came";
    const qint64 secondSetAtMs = clock.elapsed();
    timer.start(c.secondMs);
    EXPECT_TRUE(timer.isActive());
    ASSERT_TRUE(RunEventsUntil([&] { return expired > 0; }, c.secondMs + 2000));
    EXPECT_GE(expiredAtMs, secondSetAtMs + c.secondMs);
    EXPECT_LT(expiredAtMs, secondSetAtMs + c.secondMs + 500);
    EXPECT_FALSE(timer.isActive());
    // Whatever timer ran for the first deadline is spent: nothing more comes.
    RunEventsUntil([] { return false; }, c.firstMs + 50);
    EXPECT_EQ(expired, 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeadlineTimerRestart,
    testing::Values(Restart { "MovedLater", 60, false, 20, 120 }, Restart { "MovedSooner", 400, false, 10, 40 },
        Restart { "StoppedThenSetLater", 60, true, 20, 120 }, Restart { "StoppedThenSetSooner", 400, true, 10, 40 },
        Restart { "SetAgainToTheSameLength", 80, false, 30, 80 }),
    [](const testing::TestParamInfo<Restart>& info) { return std::string(info.param.name); });

TEST(DeadlineTimer, AStoppedTimeOutNeverEnds)
{
    int expired = 0;
    DeadlineTimer timer([&] { ++expired; });
    timer.start(20);
    timer.stop();
    EXPECT_FALSE(timer.isActive());
    RunEventsUntil([] { return false; }, 100);
    EXPECT_EQ(expired, 0);
}

TEST(DeadlineTimer, TimeOutsOneAfterAnotherEachRunTheirWholeLength)
{
    // As an exchange after an exchange uses it: each deadline set after the last ended.
    DeadlineTimer* self = nullptr;
    std::vector<qint64> endedAtMs;
    QElapsedTimer clock;
    std::vector<qint64> setAtMs;
    DeadlineTimer timer([&] {
        endedAtMs.push_back(clock.elapsed());
        if (endedAtMs.size() < 3) {
            setAtMs.push_back(clock.elapsed());
            self->start(30);
        }
    });
    self = &timer;
    clock.start();
    setAtMs.push_back(0);
    timer.start(30);
    ASSERT_TRUE(RunEventsUntil([&] { return endedAtMs.size() == 3; }, 2000));
    for (std::size_t i = 0; i < endedAtMs.size(); ++i)
        EXPECT_GE(endedAtMs[i], setAtMs[i] + 30) << "time-out " << i;
}

} // namespace
