// SPDX-License-Identifier: GPL-3.0-or-later
// Meters whose line is cut for a while: what the option text says, and what a real client
// sees on every wire while the simulator's clock (the test's own) passes through a silence.

#include "WireClients.h"

#include "sim/SilentSpellText.h"
#include "sim/Simulator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace simtest;

namespace {

// `ms` is -1 when the text must be refused.
struct DurationCase {
    const char* text;
    std::int64_t ms; // -1: refused
};

TEST(SilenceText, DurationsAreMillisecondsOrCarryTheirUnit)
{
    // Bare numbers are milliseconds; the units are ms, s, m and h, and fractions are allowed. 744h
    // (31 days) is the largest, and signs, spaces and exponents are refused. 1.2345s, which would
    // be 1234.5 ms, is refused.
    const DurationCase cases[] = {
        { "0", 0 },
        { "250", 250 },
        { "250ms", 250 },
        { "2s", 2000 },
        { "1.5s", 1500 },
        { "5m", 300'000 },
        { "1h", 3'600'000 },
        { "744h", 744LL * 3'600'000 },
        { "745h", -1 },
        { "", -1 },
        { "s", -1 },
        { "-1s", -1 },
        { "2x", -1 },
        { "2 s", -1 },
        { "1e3", -1 },
        { "1.2345s", -1 },
    };
    for (const DurationCase& c : cases) {
        QString error;
        const auto ms = sim::ParseDurationMs(QString::fromUtf8(c.text), &error);
        if (c.ms < 0) {
            // On failure, this prints the value that came back despite the refusal.
            EXPECT_FALSE(ms.has_value()) << "\"" << c.text << "\" gave " << ms.value_or(0);
            EXPECT_FALSE(error.isEmpty()) << c.text;
        } else {
            EXPECT_EQ(ms, std::optional<std::int64_t>(c.ms)) << c.text << ": " << error.toStdString();
        }
    }
}

TEST(SilenceText, NamesMembersAndRangesWithOneSpanOfTime)
{
    QString error;
    // The text is MEMBERS:FROM+FOR, where members are single numbers or inclusive ranges and 10 is
    // the fleet size. untilMs is 30 000 + 300 000 = 330 000.
    const auto spells = sim::ParseSilentSpells(QStringLiteral("3,7-9:30s+5m"), 10, &error);
    ASSERT_TRUE(spells.has_value()) << error.toStdString();
    const std::vector<sim::SilentSpell> expected {
        { .firstMember = 3, .lastMember = 3, .fromMs = 30'000, .untilMs = 330'000 },
        { .firstMember = 7, .lastMember = 9, .fromMs = 30'000, .untilMs = 330'000 },
    };
    EXPECT_EQ(*spells, expected);

    const auto single = sim::ParseSilentSpells(QStringLiteral("0:0+2000"), 1, &error);
    ASSERT_TRUE(single.has_value()) << error.toStdString();
    EXPECT_EQ(single->front(), (sim::SilentSpell { .firstMember = 0, .lastMember = 0, .fromMs = 0, .untilMs = 2000 }));
}

struct RefusedSpell {
    const char* text;
    const char* mentions;
};

TEST(SilenceText, RefusesWhatIsNotMembersFromAndForWithTheReason)
{
    // The members must be rising ranges inside the fleet, each named once. The span must be longer
    // than zero and no longer than 744h.
    const RefusedSpell cases[] = {
        { "3", "MEMBERS:FROM+FOR" },
        { "3:10s", "MEMBERS:FROM+FOR" },
        { "3+10s", "MEMBERS:FROM+FOR" },
        { ":0+1s", "not a member" },
        { "x:0+1s", "not a member" },
        { "-2:0+1s", "not a member" },
        { "5-3:0+1s", "not a member" },
        { "1-2-3:0+1s", "not a member" },
        { "10:0+1s", "member 10 is not in a fleet of 10 (members 0 to 9)" },
        { "8-12:0+1s", "member 12 is not in a fleet of 10" },
        { "1,1:0+1s", "member 1 twice" },
        { "1-3,2:0+1s", "member 2 twice" },
        { "1:soon+1s", "not a duration: \"soon\"" },
        { "1:0+", "not a duration" },
        { "1:0+0s", "a silence of no time" },
        { "1:0+800h", "longer than 31 days" },
    };
    for (const RefusedSpell& c : cases) {
        QString error;
        const auto spells = sim::ParseSilentSpells(QString::fromUtf8(c.text), 10, &error);
        EXPECT_FALSE(spells.has_value()) << c.text;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.mentions))) << c.text << ": " << error.toStdString();
    }
}

TEST(SilenceText, ASpellHoldsFromItsStartUntilJustBeforeItsEnd)
{
    sim::FaultPlan plan;
    // Members 2 to 4 inclusive, silent for 1000 ≤ ms < 3000: the end is excluded.
    plan.silentSpells = { { .firstMember = 2, .lastMember = 4, .fromMs = 1000, .untilMs = 3000 } };
    EXPECT_FALSE(plan.isSilent(3, 999));
    EXPECT_TRUE(plan.isSilent(3, 1000));
    EXPECT_TRUE(plan.isSilent(2, 2999));
    EXPECT_TRUE(plan.isSilent(4, 2000));
    EXPECT_FALSE(plan.isSilent(3, 3000));
    EXPECT_FALSE(plan.isSilent(1, 2000));
    EXPECT_FALSE(plan.isSilent(5, 2000));
}

// A fleet of three on Modbus TCP, member 1 silent from 1 s to 2 s of the test's clock.
class SilentFleetMember : public ::testing::Test {
protected:
    static constexpr int kMembers = 3;
    static constexpr int kSilentMember = 1;

    void SetUp() override
    {
        sim::Scenario scenario = StillScenario();
        scenario.fleetSize = kMembers;
        scenario.faults.silentSpells
            = { { .firstMember = kSilentMember, .lastMember = kSilentMember, .fromMs = 1000, .untilMs = 2000 } };
        // The simulator's clock reads the fixture's `now`, so the test moves time by assigning to
        // it; member 1 is silent while 1000 ≤ now < 2000.
        simulator = std::make_unique<sim::Simulator>(std::move(scenario), [this] { return now; });
        ASSERT_NE(simulator->startTcp(), 0);
        // One port per fleet member, in member order, so index kSilentMember of `clients` and
        // `logs` is the silent member.
        for (const quint16 port : simulator->tcpPorts()) {
            clients.push_back(std::make_unique<SocketWireClient>(port));
            ASSERT_TRUE(clients.back()->isOpen());
            logs.push_back(std::make_unique<ArrivalLog>(*clients.back()));
        }
    }

    // Every member is asked at once (transaction `identifier`); true for each that answered in time.
    std::vector<bool> askAll(quint16 identifier, int waitMs)
    {
        const int size = CurrentDataReplySize(Wire::ModbusTcp);
        for (std::size_t i = 0; i < clients.size(); ++i) {
            logs[i]->restart();
            clients[i]->send(CurrentDataRequest(Wire::ModbusTcp, identifier));
        }
        (void)QTest::qWaitFor(
            [&] {
                // listenFor(0) collects what has already arrived without waiting. Polling stops
                // once every log holds a full reply or waitMs passes, and the answered check below
                // decides the outcome.
                for (auto& log : logs)
                    log->listenFor(0);
                return std::all_of(
                    logs.begin(), logs.end(), [&](const auto& log) { return log->all().size() >= size; });
            },
            waitMs);
        std::vector<bool> answered;
        for (auto& log : logs) {
            const QByteArray reply = log->all();
            // A reply counts only if it is complete and its first two bytes, the big-endian Modbus
            // TCP transaction identifier, match, so a late reply to an earlier request counts as
            // false.
            answered.push_back(reply.size() == size
                && static_cast<quint16>(static_cast<std::uint8_t>(reply[0]) << 8 | static_cast<std::uint8_t>(reply[1]))
                    == identifier);
        }
        return answered;
    }

    // Read through the clock lambda given to the simulator in SetUp.
    qint64 now = 0;
    std::unique_ptr<sim::Simulator> simulator;
    std::vector<std::unique_ptr<WireClient>> clients;
    std::vector<std::unique_ptr<ArrivalLog>> logs;
};

TEST_F(SilentFleetMember, AnswersNothingWithinItsSpellWhileTheOthersAnswerAndAnswersAgainAfter)
{
    const std::vector<bool> all { true, true, true };
    const std::vector<bool> allButOne { true, false, true };
    // A full reply timeout is used where all should answer, and a short wait where one is expected
    // to stay silent.
    EXPECT_EQ(askAll(1, kReplyTimeoutMs), all) << "before the spell";
    now = 1000;
    EXPECT_EQ(askAll(2, kQuietMs * 2), allButOne) << "at its start";
    now = 1999;
    EXPECT_EQ(askAll(3, kQuietMs * 2), allButOne) << "just before its end";
    // Silence keeps the connection open rather than closing it.
    EXPECT_TRUE(clients[kSilentMember]->isOpen());
    now = 2000;
    // The same connection; the requests it swallowed get nothing even now, the new one its own reply.
    EXPECT_EQ(askAll(4, kReplyTimeoutMs), all) << "at its end";
    // Waits longer so that any reply to requests 2 or 3 would add bytes beyond one reply.
    logs[kSilentMember]->listenFor(kQuietMs);
    EXPECT_EQ(logs[kSilentMember]->all().size(), CurrentDataReplySize(Wire::ModbusTcp)) << "no stale replies";

    // Requests 2 and 3 were silenced. The requests and replies counters count only 1 and 4, so
    // silenced requests are not counted as requests, while member 0 answered all four.
    EXPECT_EQ(simulator->stats(kSilentMember).silenced, 2u);
    EXPECT_EQ(simulator->stats(kSilentMember).requests, 2u);
    EXPECT_EQ(simulator->stats(kSilentMember).replies, 2u);
    EXPECT_EQ(simulator->stats(0).silenced, 0u);
    EXPECT_EQ(simulator->stats(0).replies, 4u);
    EXPECT_EQ(simulator->totalStats().silenced, 2u);
}

// A single instrument is member 0, on every wire the simulator serves.
class SilentInstrument : public ::testing::TestWithParam<Wire> { };

TEST_P(SilentInstrument, ReadsEveryRequestWithinItsSpellAndAnswersNoneThenAnswersAgain)
{
    sim::Scenario scenario = StillScenario();
    // Member 0 is silent from 0 until just before 1500 ms, while `now` stays at 0.
    scenario.faults.silentSpells = { { .firstMember = 0, .lastMember = 0, .fromMs = 0, .untilMs = 1500 } };
    qint64 now = 0;
    sim::Simulator simulator(std::move(scenario), [&now] { return now; });
    const auto client = StartAndConnect(simulator, GetParam());
    ASSERT_TRUE(client->isOpen());
    ArrivalLog log(*client);
    const int size = CurrentDataReplySize(GetParam());

    for (quint16 identifier = 1; identifier <= 2; ++identifier) {
        client->send(CurrentDataRequest(GetParam(), identifier));
        log.listenFor(kQuietMs);
        EXPECT_TRUE(log.all().isEmpty()) << "request " << identifier << " got " << log.all().toHex().toStdString();
    }
    EXPECT_EQ(simulator.stats(0).silenced, 2u);

    // untilMs is excluded, so the spell is over at exactly 1500.
    now = 1500;
    log.restart();
    client->send(CurrentDataRequest(GetParam(), 3));
    ASSERT_TRUE(log.waitFor(size));
    const QByteArray reply = log.all();
    EXPECT_EQ(reply.size(), size);
    if (GetParam() == Wire::ModbusTcp) {
        // 0003 is the transaction identifier of request 3.
        EXPECT_EQ(reply.left(2), QByteArray::fromHex("0003")) << "the reply to the request made after the spell";
    } else {
        EXPECT_TRUE(CrcIsRight(reply));
    }
    // The two silenced requests are not counted among the requests.
    EXPECT_EQ(simulator.stats(0).requests, 1u);
    EXPECT_EQ(simulator.stats(0).replies, 1u);
}

INSTANTIATE_TEST_SUITE_P(Wires, SilentInstrument, ::testing::Values(Wire::ModbusTcp, Wire::RtuPty, Wire::RtuOverTcp),
    [](const auto& info) { return std::string(WireName(info.param)); });

} // namespace
