// SPDX-License-Identifier: GPL-3.0-or-later
// A line that degrades: the mixed fault rate grows with the simulator's life, on a clock
// the test moves, so later rounds meet more faults.

#include "WireClients.h"

#include "sim/FaultSchedule.h"
#include "sim/Simulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

using namespace simtest;

namespace {

// Milliseconds in a minute.
constexpr std::int64_t kMinute = 60'000;

sim::FaultPlan DegradingPlan(double rate, double perMinute)
{
    sim::FaultPlan plan;
    plan.faultRate = rate;
    plan.faultRatePerMinute = perMinute;
    // A fixed seed makes the counts repeat from run to run. lateMs sets how late a late reply
    // comes.
    plan.seed = 11;
    plan.lateMs = 500;
    return plan;
}

bool Strikes(const sim::FaultChoice& c)
{
    // Any of the five faults counts as a strike. The rates tested are for all faults together.
    return c.drop || c.late || c.split || c.wrongTransactionId || c.badCrc;
}

// How many of `count` requests, all at `lifeMs`, meet a fault.
int FaultsAt(sim::FaultSchedule& schedule, const sim::FaultPlan& plan, std::int64_t lifeMs, int count)
{
    // All `count` requests share one lifeMs, so the rate stays constant across a round. The
    // schedule carries its state from one call to the next.
    int faults = 0;
    for (int i = 0; i < count; ++i)
        faults += Strikes(schedule.next(plan, sim::Transport::ModbusTcp, lifeMs));
    return faults;
}

TEST(DegradingLine, TheRateGrowsByItsStepAMinuteUpToOne)
{
    const sim::FaultPlan plan = DegradingPlan(0.05, 0.2);
    // The rate is the base plus the step times the minutes of life, capped at 1. Half a minute
    // gives 0.05 + 0.2 * 0.5 = 0.15. Ten minutes would give 2.05, so it is capped at 1.
    EXPECT_DOUBLE_EQ(plan.faultRateAt(0), 0.05);
    EXPECT_DOUBLE_EQ(plan.faultRateAt(kMinute / 2), 0.15);
    EXPECT_DOUBLE_EQ(plan.faultRateAt(2 * kMinute), 0.45);
    EXPECT_DOUBLE_EQ(plan.faultRateAt(10 * kMinute), 1.0);
    EXPECT_DOUBLE_EQ(DegradingPlan(0.05, 0).faultRateAt(60 * kMinute), 0.05) << "no step: a steady line";
}

struct RoundCase {
    std::int64_t lifeMs;
    double expectedRate;
};

TEST(DegradingLine, LaterRoundsMeetMoreFaultsAsTheRateSays)
{
    const sim::FaultPlan plan = DegradingPlan(0.05, 0.2);
    sim::FaultSchedule schedule;
    constexpr int kRequests = 2000;
    int previous = -1;
    // One schedule serves every round, so each round draws on from where the last one stopped.
    for (const RoundCase& round : { RoundCase { 0, 0.05 }, RoundCase { kMinute, 0.25 }, RoundCase { 2 * kMinute, 0.45 },
             RoundCase { 3 * kMinute, 0.65 }, RoundCase { 5 * kMinute, 1.0 } }) {
        const int faults = FaultsAt(schedule, plan, round.lifeMs, kRequests);
        // Well inside five standard deviations of the binomial count.
        const double expected = round.expectedRate * kRequests;
        // At 0.25 the spread is 5 * sqrt(2000 * 0.25 * 0.75) + 1, about 97.8. The +1 keeps a band
        // at rate 1, where the deviation is 0 and all 2000 requests strike.
        const double spread = 5 * std::sqrt(kRequests * round.expectedRate * (1 - round.expectedRate)) + 1;
        EXPECT_NEAR(faults, expected, spread) << "at " << round.lifeMs << " ms";
        // The counts must grow strictly from round to round. The first round compares with -1.
        EXPECT_GT(faults, previous) << "at " << round.lifeMs << " ms";
        previous = faults;
    }
}

TEST(DegradingLine, TheSameSeedRequestsAndTimesGiveTheSameFaults)
{
    // The base is 0 and the step 0.3 a minute. Requests come 500 ms apart, so 600 of them span 300
    // s.
    const sim::FaultPlan plan = DegradingPlan(0, 0.3);
    const auto letters = [&](sim::FaultSchedule& schedule) {
        std::string out;
        for (int i = 0; i < 600; ++i) {
            // Each schedule starts fresh, so `first` and `second` must give the same letters.
            const sim::FaultChoice c = schedule.next(plan, sim::Transport::Rtu, i * 500);
            out += c.drop ? 'D' : c.late ? 'L' : c.split ? 'S' : c.badCrc ? 'C' : '.';
        }
        return out;
    };
    sim::FaultSchedule first;
    sim::FaultSchedule second;
    const std::string a = letters(first);
    EXPECT_EQ(a, letters(second));
    const auto struck = std::count_if(a.begin(), a.begin() + 100, [](char c) { return c != '.'; });
    // The first 100 requests cover 0 to 49.5 s, where the rate reaches at most 0.2475. That
    // averages about 12 strikes, well under 40.
    EXPECT_LT(struck, 40) << "the first 50 s, at a rate below 0.25: " << a.substr(0, 100);
    // Request 400 comes at 200 s, where 0.3 * 200 / 60 = 1.0. From there on, every reply must be
    // struck.
    EXPECT_EQ(a.find('.', 400), std::string::npos) << "from 200 s on, every reply struck: " << a.substr(400);
}

// Through a real socket: the same requests before and after two minutes of the simulator's life.
TEST(DegradingLine, ASimulatorOnTheTestsClockFaultsMoreAsItsLifeGoesOn)
{
    sim::Scenario scenario = StillScenario();
    scenario.faults.faultRate = 0;
    scenario.faults.faultRatePerMinute = 0.4;
    scenario.faults.seed = 5;
    qint64 now = 0;
    // The simulator reads `now`, held by reference, as its life clock, so lifeMs() follows
    // whatever the test sets.
    sim::Simulator simulator(std::move(scenario), [&now] { return now; });
    auto client = StartAndConnect(simulator, Wire::ModbusTcp);
    ASSERT_TRUE(client->isOpen());

    // Requests go back to back in one burst; a dropped one costs no wait, the next is taken at once.
    constexpr int kBurst = 200;
    // Sends a burst and waits until the simulator has taken every request and each one was
    // answered or dropped. Only drops and wrong transaction ids are counted as faults.
    const auto burstFaults = [&](quint16 firstId) {
        const sim::MeterStats before = simulator.stats(0);
        QByteArray burst;
        for (int i = 0; i < kBurst; ++i)
            burst += CurrentDataRequest(Wire::ModbusTcp, static_cast<quint16>(firstId + i));
        client->send(burst);
        const bool taken = QTest::qWaitFor(
            [&] {
                (void)client->drain();
                const sim::MeterStats seen = simulator.stats(0);
                return seen.requests - before.requests == kBurst
                    && seen.replies + seen.drops == before.replies + before.drops + kBurst;
            },
            10'000);
        EXPECT_TRUE(taken);
        const sim::MeterStats after = simulator.stats(0);
        return static_cast<int>(after.drops - before.drops + after.wrongTransactionIds - before.wrongTransactionIds);
    };

    // Each burst uses its own identifiers: 1, 1000 and 2000.
    EXPECT_EQ(burstFaults(1), 0) << "a clean line at the start";
    now = kMinute;
    const int afterOneMinute = burstFaults(1000);
    // At one minute the rate is 0.4, so about 80 of 200 requests strike, within 5 * sqrt(48),
    // about 34.6.
    EXPECT_NEAR(afterOneMinute, 0.4 * kBurst, 5 * std::sqrt(kBurst * 0.4 * 0.6));
    now = 3 * kMinute;
    // At three minutes, 0.4 * 3 = 1.2 is capped at 1.
    EXPECT_EQ(burstFaults(2000), kBurst) << "every request struck once the rate reached 1";
    EXPECT_EQ(simulator.lifeMs(), 3 * kMinute);
}

} // namespace
