// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/StopSignals.h"

#include <QTest>

#include <gtest/gtest.h>

#include <csignal>

namespace {

TEST(StopSignals, CtrlCOnlyRequestsAStopWhichTheEventLoopDelivers)
{
    StopRequest stop;
    int heard = 0;
    stop.onRequest([&] { ++heard; });
    {
        StopSignals watch(stop);
        std::raise(SIGINT);
        // The handler itself touches nothing but its flag.
        EXPECT_FALSE(stop.requested());
        EXPECT_TRUE(QTest::qWaitFor([&] { return stop.requested(); }, 2000));
    }
    EXPECT_EQ(heard, 1);
}

TEST(StopSignals, TerminateIsAStopRequestToo)
{
    StopRequest stop;
    StopSignals watch(stop);
    std::raise(SIGTERM);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stop.requested(); }, 2000));
}

TEST(StopSignals, NoSignalNoRequest)
{
    StopRequest stop;
    StopSignals watch(stop);
    QTest::qWait(30);
    EXPECT_FALSE(stop.requested());
}

} // namespace
