// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/FaultSchedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One letter per reply, so two sequences compare (and print) at a glance.
std::string Letters(sim::FaultSchedule& schedule, const sim::FaultPlan& plan, sim::Transport transport, int count)
{
    std::string letters;
    for (int i = 0; i < count; ++i) {
        // Each call advances the schedule's own state, so repeated calls on one schedule continue
        // a single sequence, while a fresh schedule starts over.
        const sim::FaultChoice c = schedule.next(plan, transport);
        // Each fault flag is a bool that counts as 0 or 1. A reply carrying more than one fault
        // becomes '!', so a drop that is also late prints '!' rather than 'D'. Tests that list
        // allowed letters then reject combined faults.
        const int strikes = c.drop + c.late + c.split + c.wrongTransactionId + c.badCrc;
        letters += strikes > 1     ? '!'
            : c.drop               ? 'D'
            : c.late               ? 'L'
            : c.split              ? 'S'
            : c.wrongTransactionId ? 'T'
            : c.badCrc             ? 'C'
                                   : '.';
    }
    return letters;
}

// Only the rate, seed and lateMs are set; every other field keeps FaultPlan's defaults.
sim::FaultPlan RandomPlan(double rate, std::uint64_t seed, int lateMs)
{
    sim::FaultPlan plan;
    plan.faultRate = rate;
    plan.seed = seed;
    plan.lateMs = lateMs;
    return plan;
}

TEST(RandomFaults, TheSameSeedGivesTheSameFaultsAndAnotherSeedOthers)
{
    const sim::FaultPlan plan = RandomPlan(0.3, 42, 500);
    sim::FaultSchedule first;
    sim::FaultSchedule second;
    // Two fresh schedules given the same plan must produce identical 400-reply strings.
    const std::string a = Letters(first, plan, sim::Transport::ModbusTcp, 400);
    EXPECT_EQ(a, Letters(second, plan, sim::Transport::ModbusTcp, 400));

    sim::FaultSchedule third;
    EXPECT_NE(a, Letters(third, RandomPlan(0.3, 43, 500), sim::Transport::ModbusTcp, 400));
    // Changing only the constructor argument from the default to 1 must change the sequence, even
    // though the plan and seed stay the same.
    sim::FaultSchedule otherInstrument(1);
    EXPECT_NE(a, Letters(otherInstrument, plan, sim::Transport::ModbusTcp, 400))
        << "the instruments of a fleet do not fail in step";
}

TEST(RandomFaults, ANewSeedWhileRunningStartsItsOwnSequence)
{
    sim::FaultSchedule running;
    (void)Letters(running, RandomPlan(0.3, 1, 500), sim::Transport::Rtu, 50);
    sim::FaultSchedule fresh;
    const sim::FaultPlan reseeded = RandomPlan(0.3, 99, 500);
    // After the switch to seed 99, the running schedule must match a schedule that never saw seed
    // 1. A new seed therefore restarts the sequence rather than continuing the old one.
    EXPECT_EQ(Letters(running, reseeded, sim::Transport::Rtu, 200), Letters(fresh, reseeded, sim::Transport::Rtu, 200));
}

struct KindCase {
    const char* name;
    sim::Transport transport;
    int lateMs;
    std::string kinds; // the letters that must all appear, and nothing else
};

class RandomFaultKinds : public ::testing::TestWithParam<KindCase> { };

TEST_P(RandomFaultKinds, AreThoseTheTransportAllows)
{
    const KindCase& c = GetParam();
    sim::FaultSchedule schedule;
    // At rate 1.0 every reply is struck. Because '!' is never among the allowed kinds, each reply
    // must carry exactly one fault of an allowed kind.
    const std::string letters = Letters(schedule, RandomPlan(1.0, 7, c.lateMs), c.transport, 400);
    // The first loop rejects any letter outside the allowed kinds, and the second requires every
    // allowed kind to turn up somewhere in the 400 replies.
    for (const char letter : letters)
        EXPECT_NE(c.kinds.find(letter), std::string::npos) << "'" << letter << "' in " << letters;
    for (const char kind : c.kinds)
        EXPECT_NE(letters.find(kind), std::string::npos) << "no '" << kind << "' in " << letters;
}

// TCP may drop, delay, split or give a wrong transaction id, while RTU gives a bad CRC instead of
// a wrong transaction id. With lateMs at 0, the random choice produces neither late nor split
// replies.
INSTANTIATE_TEST_SUITE_P(Faults, RandomFaultKinds,
    ::testing::Values(KindCase { "Tcp", sim::Transport::ModbusTcp, 300, "DLST" },
        KindCase { "Rtu", sim::Transport::Rtu, 300, "DLSC" },
        KindCase { "TcpWithoutLateMs", sim::Transport::ModbusTcp, 0, "DT" },
        KindCase { "RtuWithoutLateMs", sim::Transport::Rtu, 0, "DC" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RandomFaults, StrikeAboutAsOftenAsAsked)
{
    for (const double rate : { 0.05, 0.25, 0.5 }) {
        sim::FaultSchedule schedule;
        const std::string letters = Letters(schedule, RandomPlan(rate, 5, 100), sim::Transport::Rtu, 4000);
        // Every non-'.' letter counts as one struck reply, so a reply with several faults ('!')
        // counts once.
        const auto struck = static_cast<double>(4000 - std::count(letters.begin(), letters.end(), '.'));
        // The tolerance is absolute: at rate 0.25 over 4000 replies, anything from 880 to 1120
        // struck replies passes.
        EXPECT_NEAR(struck / 4000, rate, 0.03) << rate;
    }
    sim::FaultSchedule none;
    // A rate of 0 must never strike, over all 200 replies.
    EXPECT_EQ(Letters(none, RandomPlan(0.0, 5, 100), sim::Transport::Rtu, 200), std::string(200, '.'));
}

TEST(RandomFaults, ASplitAcrossTheTimeOutPausesForLateMsAndALateReplyWaitsItOnTopOfTheDelay)
{
    sim::FaultPlan plan = RandomPlan(1.0, 3, 700);
    plan.replyDelayMs = 20;
    plan.tcpSplitPauseMs = 15;
    sim::FaultSchedule schedule;
    bool sawLate = false;
    bool sawSplit = false;
    for (int i = 0; i < 100; ++i) {
        const sim::FaultChoice c = schedule.next(plan, sim::Transport::Rtu);
        // A late reply waits lateMs on top of replyDelayMs, so 20 + 700 = 720 ms. Every other
        // reply waits only the 20 ms delay.
        EXPECT_EQ(c.delayMs, c.late ? 720 : 20);
        if (c.split) {
            // A random split pauses for lateMs (700), not for the 15 ms tcpSplitPauseMs set above.
            EXPECT_EQ(c.splitPauseMs, 700);
        }
        sawLate = sawLate || c.late;
        sawSplit = sawSplit || c.split;
    }
    // This guards against the loop's checks passing vacuously. Seed 3 at rate 1.0 must yield at
    // least one late reply and one split reply within 100 replies.
    EXPECT_TRUE(sawLate && sawSplit);
}

TEST(EveryNthFaults, CountRepliesFromOneAndKeepToTheirTransport)
{
    sim::FaultPlan plan;
    plan.dropEvery = 3;
    plan.lateEvery = 2;
    plan.lateMs = 100;
    plan.corruptCrcEvery = 4;
    plan.wrongTransactionIdEvery = 5;
    sim::FaultSchedule rtu;
    sim::FaultSchedule tcp;
    std::vector<int> drops, late, crc, tid;
    // Ordinals start at 1, so dropEvery 3 strikes replies 3, 6, 9 and 12, not 0, 3 and so on.
    // Counters set to different periods may strike the same reply; 6 and 12 are both dropped and
    // late.
    for (int ordinal = 1; ordinal <= 12; ++ordinal) {
        const sim::FaultChoice r = rtu.next(plan, sim::Transport::Rtu);
        const sim::FaultChoice t = tcp.next(plan, sim::Transport::ModbusTcp);
        if (r.drop) drops.push_back(ordinal);
        if (r.late) late.push_back(ordinal);
        if (r.badCrc) crc.push_back(ordinal);
        if (t.wrongTransactionId) tid.push_back(ordinal);
        // Both counters are set in the plan, yet a wrong transaction id appears only on TCP and a
        // bad CRC only on RTU.
        EXPECT_FALSE(r.wrongTransactionId);
        EXPECT_FALSE(t.badCrc);
    }
    EXPECT_EQ(drops, (std::vector<int> { 3, 6, 9, 12 }));
    EXPECT_EQ(late, (std::vector<int> { 2, 4, 6, 8, 10, 12 }));
    EXPECT_EQ(crc, (std::vector<int> { 4, 8, 12 }));
    EXPECT_EQ(tid, (std::vector<int> { 5, 10 }));

    sim::FaultPlan noLateMs;
    noLateMs.lateEvery = 1;
    sim::FaultSchedule schedule;
    // lateEvery 1 would strike the very first reply. With lateMs left unset, that reply must still
    // not be marked late.
    EXPECT_FALSE(schedule.next(noLateMs, sim::Transport::Rtu).late) << "late by nothing is not late";
}

struct ScheduledSplitCase {
    const char* name;
    sim::Transport transport;
    int splitEvery;
    std::vector<bool> splits; // replies 1..4
};

class SplitChoice : public ::testing::TestWithParam<ScheduledSplitCase> { };

TEST_P(SplitChoice, FollowsSplitEveryOrElseEveryTcpReply)
{
    // tcpSplitPauseMs is set while splitEvery varies. With splitEvery 0, every TCP reply splits
    // and no RTU reply does; a nonzero value counts replies from 1 on either transport.
    sim::FaultPlan plan;
    plan.tcpSplitPauseMs = 50;
    plan.splitEvery = GetParam().splitEvery;
    sim::FaultSchedule schedule;
    std::vector<bool> splits;
    for (int i = 0; i < 4; ++i)
        splits.push_back(schedule.next(plan, GetParam().transport).split);
    EXPECT_EQ(splits, GetParam().splits);
}

INSTANTIATE_TEST_SUITE_P(Faults, SplitChoice,
    ::testing::Values(ScheduledSplitCase { "TcpAlways", sim::Transport::ModbusTcp, 0, { true, true, true, true } },
        ScheduledSplitCase { "RtuNeverWithoutSplitEvery", sim::Transport::Rtu, 0, { false, false, false, false } },
        ScheduledSplitCase { "TcpEverySecond", sim::Transport::ModbusTcp, 2, { false, true, false, true } },
        ScheduledSplitCase { "RtuEveryThird", sim::Transport::Rtu, 3, { false, false, true, false } }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
