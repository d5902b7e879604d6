// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/FrameObserver.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

struct CountingObserver : FrameObserver {
    int frames = 0;
    std::function<void()> onFrame;
    void frameSeen(const FrameRecord&) override
    {
        ++frames;
        if (onFrame) onFrame();
    }
};

void TellOne(const FrameObservers& observers)
{
    const std::uint8_t bytes[] = { 0x01, 0x03 };
    observers.tell(FrameDirection::Sent, LinkKind::Tcp, FrameFormat::ModbusTcp, bytes);
}

} // namespace

// A monitor closed by what it sees, or a trace that hands over to another,
// changes the list while it is told: each frame still reaches exactly the
// observers attached when it came.
TEST(FrameObservers, TheOnlyObserverMayDetachItselfAndAttachAnotherWhileTold)
{
    FrameObservers observers;
    CountingObserver first;
    CountingObserver second;
    first.onFrame = [&] {
        observers.detach(&first);
        observers.attach(&second);
    };
    observers.attach(&first);
    TellOne(observers);
    EXPECT_EQ(first.frames, 1);
    EXPECT_EQ(second.frames, 0);
    TellOne(observers);
    EXPECT_EQ(first.frames, 1);
    EXPECT_EQ(second.frames, 1);
}

TEST(FrameObservers, OneOfSeveralMayDetachAnotherWhileTold)
{
    FrameObservers observers;
    CountingObserver first;
    CountingObserver second;
    first.onFrame = [&] { observers.detach(&second); };
    observers.attach(&first);
    observers.attach(&second);
    TellOne(observers); // both were attached when it came
    EXPECT_EQ(first.frames, 1);
    EXPECT_EQ(second.frames, 1);
    TellOne(observers);
    EXPECT_EQ(first.frames, 2);
    EXPECT_EQ(second.frames, 1);
}
