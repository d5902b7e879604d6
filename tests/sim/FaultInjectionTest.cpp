// SPDX-License-Identifier: GPL-3.0-or-later
#include "WireClients.h"

#include <gtest/gtest.h>

using namespace simtest;

namespace {

// Slack for a client that looks at its socket every ~10 ms; a timer never fires early.
constexpr int kPollSlackMs = 25;

// Each test runs once on each wire: Modbus TCP, RTU on a pseudo-terminal, and RTU over TCP.
class FaultOnWire : public ::testing::TestWithParam<Wire> {
protected:
    void SetUp() override
    {
        client = StartAndConnect(simulator, wire());
        ASSERT_TRUE(client->isOpen()) << simulator.errorString().toStdString();
        // The log is made after connecting, and it keeps the arrival time of each part the client
        // receives.
        log = std::make_unique<ArrivalLog>(*client);
    }

    Wire wire() const { return GetParam(); }
    int replySize() const { return CurrentDataReplySize(wire()); }

    // Sends the current-data request (transaction `identifier` on Modbus TCP) and restarts the log.
    void ask(quint16 identifier)
    {
        // The log restarts before the send, so byte times count from the request.
        log->restart();
        client->send(CurrentDataRequest(wire(), identifier));
    }

    // The reply a fault-free instrument gives to `identifier`.
    QByteArray plainReply(quint16 identifier)
    {
        // A separate fault-free simulator gives the reference reply. The faulty reply must match
        // it byte for byte and differ only in timing.
        sim::Simulator reference(StillScenario());
        auto other = StartAndConnect(reference, wire());
        ArrivalLog otherLog(*other);
        other->send(CurrentDataRequest(wire(), identifier));
        (void)otherLog.waitFor(replySize());
        return otherLog.all();
    }

    sim::Simulator simulator { StillScenario() };
    std::unique_ptr<WireClient> client;
    std::unique_ptr<ArrivalLog> log;
};

TEST_P(FaultOnWire, ALateReplyStillGoesAndComesBeforeTheReplyToTheRetry)
{
    // Every second reply is late by 300 ms, so only the reply to request 2 waits.
    simulator.faults().lateEvery = 2;
    simulator.faults().lateMs = 300;
    ask(1);
    ASSERT_TRUE(log->waitFor(replySize()));
    EXPECT_LT(log->timeOfByte(0), 300) << "the first reply is not late";

    ask(2);
    log->listenFor(100);
    EXPECT_TRUE(log->all().isEmpty()) << "nothing before its time";
    client->send(CurrentDataRequest(wire(), 3)); // a client that gave up and asked again
    // The late reply and the reply to the retry come in order, one after the other.
    ASSERT_TRUE(log->waitFor(2 * replySize()));
    EXPECT_GE(log->timeOfByte(0), 300);
    const QByteArray both = log->all();
    EXPECT_EQ(both.left(replySize()), plainReply(2)) << "the late reply is the one to the late request";
    EXPECT_EQ(both.mid(replySize()), plainReply(3));

    const sim::MeterStats stats = simulator.totalStats();
    EXPECT_EQ(stats.requests, 3u);
    EXPECT_EQ(stats.replies, 3u);
    EXPECT_EQ(stats.late, 1u);
    // On RTU, a request while a reply is still owed counts as an overlap. On Modbus TCP it does
    // not.
    EXPECT_EQ(stats.overlaps, wire() == Wire::ModbusTcp ? 0u : 1u) << "the retry came while a reply was owed";
}

// Split point and the expected size of the first part on each wire. With a 95-byte RTU reply, 0
// gives 47 and 500 gives 94.
struct SplitCase {
    int splitAt;
    int tcpFirst; // bytes of the first part on Modbus TCP
    int rtuFirst; // and on RTU
};

TEST_P(FaultOnWire, EveryNthReplyComesInTwoPartsWithThePauseBetween)
{
    for (const SplitCase c : { SplitCase { 5, 5, 5 }, SplitCase { 0, 49, 47 }, SplitCase { 500, 98, 94 } }) {
        // A fresh simulator for each case, so the split counting starts again from request 1.
        sim::Simulator split(StillScenario());
        // With splitEvery 2, only the second reply of the three comes in two parts.
        split.faults().splitEvery = 2;
        split.faults().tcpSplitPauseMs = 250;
        split.faults().splitAt = c.splitAt;
        auto line = StartAndConnect(split, wire());
        ArrivalLog arrivals(*line);
        for (quint16 identifier = 1; identifier <= 3; ++identifier) {
            arrivals.restart();
            line->send(CurrentDataRequest(wire(), identifier));
            ASSERT_TRUE(arrivals.waitFor(replySize())) << identifier;
            EXPECT_EQ(arrivals.all(), plainReply(identifier)) << "split at " << c.splitAt;
            if (identifier != 2) {
                EXPECT_EQ(arrivals.parts.size(), 1u) << "reply " << identifier << " is whole";
                continue;
            }
            const int first = wire() == Wire::ModbusTcp ? c.tcpFirst : c.rtuFirst;
            ASSERT_GE(arrivals.parts.size(), 2u);
            EXPECT_EQ(arrivals.parts.front().bytes.size(), first) << "split at " << c.splitAt;
            // From first to last byte, at least the pause must pass, less the client's poll slack.
            EXPECT_GE(arrivals.timeOfByte(replySize() - 1) - arrivals.timeOfByte(0), 250 - kPollSlackMs);
        }
        EXPECT_EQ(split.totalStats().splits, 1u);
        EXPECT_EQ(split.totalStats().replies, 3u);
    }
}

TEST_P(FaultOnWire, CountsAgreeWithWhatTheClientSaw)
{
    // Every third reply is dropped, requests 3 and 6. Every fourth is spoilt, 4 and 8, by
    // transaction id on Modbus TCP and by CRC on RTU.
    simulator.faults().dropEvery = 3;
    if (wire() == Wire::ModbusTcp)
        simulator.faults().wrongTransactionIdEvery = 4;
    else
        simulator.faults().corruptCrcEvery = 4;
    int whole = 0, none = 0, spoilt = 0;
    for (quint16 identifier = 1; identifier <= 8; ++identifier) {
        ask(identifier);
        // Requests 3 and 6 are expected to get nothing, so only the quiet time is spent on them.
        if (!log->waitFor(replySize(), identifier % 3 == 0 ? kQuietMs : kReplyTimeoutMs)) {
            ++none;
            continue;
        }
        const QByteArray reply = log->all();
        // On Modbus TCP a spoilt reply is one whose first two bytes, the transaction id, differ
        // from the request's. On RTU it is one whose CRC fails.
        const bool right = wire() == Wire::ModbusTcp ? reply.left(2) == CurrentDataRequest(wire(), identifier).left(2)
                                                     : CrcIsRight(reply);
        (right ? whole : spoilt) += 1;
    }
    EXPECT_EQ(none, 2);
    EXPECT_EQ(spoilt, 2);
    const sim::MeterStats stats = simulator.stats(0);
    EXPECT_EQ(stats.requests, 8u);
    EXPECT_EQ(stats.replies, static_cast<std::uint64_t>(whole + spoilt));
    EXPECT_EQ(stats.drops, static_cast<std::uint64_t>(none));
    EXPECT_EQ(
        wire() == Wire::ModbusTcp ? stats.wrongTransactionIds : stats.badCrcs, static_cast<std::uint64_t>(spoilt));
    // With one instrument, the totals must equal its own counts.
    EXPECT_EQ(simulator.totalStats(), stats) << "one instrument: its counts are all there is";
}

// What one request met, as a client that waits long enough sees it.
char Observe(Wire wire, WireClient& client, quint16 identifier, int lateMs)
{
    const int size = CurrentDataReplySize(wire);
    ArrivalLog arrivals(client);
    client.send(CurrentDataRequest(wire, identifier));
    // Waits past lateMs so late replies still arrive. Nothing at all means a drop, and a partial
    // reply gives '?'.
    if (!arrivals.waitFor(size, lateMs + 200)) return arrivals.all().isEmpty() ? 'D' : '?';
    const QByteArray reply = arrivals.all();
    if (wire == Wire::ModbusTcp && reply.left(2) != CurrentDataRequest(wire, identifier).left(2)) return 'T';
    if (wire != Wire::ModbusTcp && !CrcIsRight(reply)) return 'C';
    // Late means even the first byte came at or after lateMs. Split means the first byte came
    // earlier but the last did not.
    if (arrivals.timeOfByte(0) >= lateMs) return 'L';
    if (arrivals.timeOfByte(size - 1) >= lateMs) return 'S';
    return '.';
}

TEST_P(FaultOnWire, RandomFaultsRepeatForTheSameSeedAndTheCountsAgree)
{
    constexpr int kLateMs = 120;
    // Each run builds a fresh simulator, so the same seed must give the same letters and the same
    // counts.
    const auto run = [&](std::uint64_t seed, sim::MeterStats* stats) {
        sim::Simulator random(StillScenario());
        random.faults().faultRate = 0.6;
        random.faults().seed = seed;
        random.faults().lateMs = kLateMs;
        auto line = StartAndConnect(random, wire());
        std::string seen;
        for (quint16 identifier = 1; identifier <= 14; ++identifier)
            seen += Observe(wire(), *line, identifier, kLateMs);
        *stats = random.totalStats();
        return seen;
    };
    sim::MeterStats stats;
    sim::MeterStats again;
    const std::string first = run(2024, &stats);
    EXPECT_EQ(run(2024, &again), first);
    EXPECT_EQ(again, stats);
    // The seed must strike at least one of the 14 requests.
    EXPECT_NE(first.find_first_not_of('.'), std::string::npos) << first;

    const auto count
        = [&](char letter) { return static_cast<std::uint64_t>(std::count(first.begin(), first.end(), letter)); };
    EXPECT_EQ(stats.requests, 14u);
    EXPECT_EQ(stats.drops, count('D')) << first;
    EXPECT_EQ(stats.late, count('L')) << first;
    EXPECT_EQ(stats.splits, count('S')) << first;
    EXPECT_EQ(wire() == Wire::ModbusTcp ? stats.wrongTransactionIds : stats.badCrcs,
        count(wire() == Wire::ModbusTcp ? 'T' : 'C'))
        << first;
    // Every request that was not dropped gets a reply, spoilt or not.
    EXPECT_EQ(stats.replies, 14u - count('D'));
}

INSTANTIATE_TEST_SUITE_P(Wires, FaultOnWire, ::testing::Values(Wire::ModbusTcp, Wire::RtuPty, Wire::RtuOverTcp),
    [](const auto& info) { return std::string(WireName(info.param)); });

TEST(RtuLineFaults, ASplitWithoutSplitEveryLeavesRtuRepliesWhole)
{
    sim::Simulator simulator(StillScenario());
    // A split pause without splitEvery leaves replies whole. All 95 bytes come within 150 ms.
    simulator.faults().tcpSplitPauseMs = 200;
    auto line = StartAndConnect(simulator, Wire::RtuPty);
    ArrivalLog arrivals(*line);
    line->send(CurrentDataRequest(Wire::RtuPty));
    ASSERT_TRUE(arrivals.waitFor(95));
    EXPECT_LT(arrivals.timeOfByte(94), 150);
    EXPECT_EQ(simulator.totalStats().splits, 0u);
}

TEST(RtuLineFaults, DamagedFramesAreCountedAndGetNoAnswer)
{
    sim::Simulator simulator(StillScenario());
    auto line = StartAndConnect(simulator, Wire::RtuOverTcp);
    ArrivalLog arrivals(*line);
    QByteArray damaged = Hex("01 04 10 00 00 2D 34 D7");
    // Changing one byte breaks the frame's CRC. The simulator counts it as a bad frame, not a
    // request, and sends no answer.
    damaged[3] = 0x01;
    line->send(damaged);
    arrivals.listenFor(kQuietMs);
    EXPECT_TRUE(arrivals.all().isEmpty());
    EXPECT_EQ(simulator.totalStats().badFrames, 1u);
    EXPECT_EQ(simulator.totalStats().requests, 0u);
}

} // namespace
