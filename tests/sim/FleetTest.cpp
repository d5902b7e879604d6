// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimTestSupport.h"

#include "sim/Instrument.h"
#include "sim/Simulator.h"

#include <gtest/gtest.h>

#include <QTcpServer>

#include <memory>
#include <set>
#include <vector>

using namespace simtest;

namespace {

// Serial number (0x101D) and forward total (0x1011-0x1014) in one read, transaction `identifier`.
QByteArray SerialAndTotalRequest(quint16 identifier)
{
    // The request is a Modbus TCP header plus unit FF and function 04, reading 0x000D = 13 input
    // registers from 0x1011, which spans 0x1011 to 0x101D. Bytes 0 and 1 carry the transaction id
    // in big-endian order.
    QByteArray request = Hex("00 00 0000 0006 FF 04 1011 000D");
    request[0] = static_cast<char>(identifier >> 8);
    request[1] = static_cast<char>(identifier & 0xFF);
    return request;
}
// The first 9 bytes are the 7-byte header, the function code and the byte count. The remaining 26
// bytes are 13 registers of 2 bytes each.
constexpr int kSerialAndTotalReplySize = 9 + 26;

struct MeterReading {
    std::uint16_t serial = 0;
    std::uint64_t forward = 0;
};

MeterReading Decode(const QByteArray& reply)
{
    // Each byte goes through uint8_t first, so a char such as 0xD2 does not sign-extend before it
    // is shifted.
    const auto byte = [&](int i) { return static_cast<std::uint64_t>(static_cast<std::uint8_t>(reply[i])); };
    MeterReading reading;
    // The forward total is the first 8 data bytes, big-endian, which are registers 0x1011 to
    // 0x1014.
    for (int i = 0; i < 8; ++i)
        reading.forward = reading.forward << 8 | byte(9 + i);
    // The serial number is the 13th register, 0x101D, at data bytes 24 and 25.
    reading.serial = static_cast<std::uint16_t>(byte(9 + 24) << 8 | byte(9 + 25));
    return reading;
}

// Clients of every meter at once; each sends its request, then all wait together.
std::vector<QByteArray> AskAll(const QList<quint16>& ports, int timeoutMs = kReplyTimeoutMs)
{
    // Clients are held by unique_ptr, so growing the vector never moves a TcpClient or its socket.
    std::vector<std::unique_ptr<TcpClient>> clients;
    for (const quint16 port : ports) {
        clients.push_back(std::make_unique<TcpClient>());
        // If any connection fails, the result is an empty vector, and callers catch this by
        // checking the size.
        if (!clients.back()->connectTo(port)) return {};
    }
    for (std::size_t i = 0; i < clients.size(); ++i)
        clients[i]->socket.write(SerialAndTotalRequest(static_cast<quint16>(i + 1)));
    (void)QTest::qWaitFor(
        [&] {
            bool all = true;
            for (auto& client : clients) {
                // Each poll drains every socket, so replies are read in parallel. On timeout the
                // function returns whatever has arrived, which may be short.
                client->received += client->socket.readAll();
                all = all && client->received.size() >= kSerialAndTotalReplySize;
            }
            return all;
        },
        timeoutMs);
    std::vector<QByteArray> replies;
    for (auto& client : clients)
        replies.push_back(client->received);
    return replies;
}

sim::Scenario Fleet(int size)
{
    sim::Scenario scenario = StillScenario();
    scenario.fleetSize = size;
    return scenario;
}

TEST(Fleet, FiftyMetersEachAnswerWithItsOwnSerialNumberAndTotals)
{
    sim::Simulator simulator(Fleet(50));
    ASSERT_NE(simulator.startTcp(), 0) << simulator.errorString().toStdString();
    const QList<quint16> ports = simulator.tcpPorts();
    ASSERT_EQ(ports.size(), 50);
    // Putting the ports in a set shows that all 50 are distinct.
    EXPECT_EQ(std::set<quint16>(ports.begin(), ports.end()).size(), 50u);
    EXPECT_EQ(simulator.instrumentCount(), 50);

    const std::vector<QByteArray> replies = AskAll(ports);
    ASSERT_EQ(replies.size(), 50u);
    const MeterReading first = Decode(replies[0]);
    for (int i = 0; i < 50; ++i) {
        const QByteArray& reply = replies[static_cast<std::size_t>(i)];
        ASSERT_EQ(reply.size(), kSerialAndTotalReplySize) << "meter " << i;
        EXPECT_EQ(reply.left(2), SerialAndTotalRequest(static_cast<quint16>(i + 1)).left(2));
        const MeterReading reading = Decode(reply);
        // The serial numbers run upward from the built-in one, one per meter index.
        EXPECT_EQ(reading.serial, sim::kBuiltInSerialNumber + i) << "meter " << i;
        EXPECT_EQ(reading.serial, simulator.serialNumber(i));
        // Meter i's forward total is meter 0's plus 100000 × i; meter 3, for example, reads 300000
        // more.
        EXPECT_EQ(reading.forward, first.forward + 100'000u * static_cast<unsigned>(i)) << "meter " << i;
        EXPECT_EQ(simulator.endpointOf(i), i);
        EXPECT_EQ(simulator.stats(i).replies, 1u);
    }
    // totalStats sums the per-meter counters: one request each, 50 in all.
    EXPECT_EQ(simulator.totalStats().requests, 50u);
}

TEST(Fleet, EachMeterKeepsItsOwnArchives)
{
    sim::Simulator simulator(Fleet(3));
    for (const auto kind : { sim::ArchiveKind::Hourly, sim::ArchiveKind::Daily, sim::ArchiveKind::Monthly }) {
        // Every meter must hold as many records of each kind as meter 0. The first and last
        // records are then compared field by field.
        const int count = simulator.instrument(0).recordCount(kind);
        for (int meter = 1; meter < 3; ++meter) {
            ASSERT_EQ(simulator.instrument(meter).recordCount(kind), count);
            for (const int index : { 0, count - 1 }) {
                const auto mine = sim::ArchiveEntry::decode(*simulator.instrument(meter).record(kind, index));
                const auto firsts = sim::ArchiveEntry::decode(*simulator.instrument(0).record(kind, index));
                EXPECT_EQ(mine.forwardTotal - firsts.forwardTotal, 100'000 * meter);
                EXPECT_EQ(mine.hour, firsts.hour);
                EXPECT_EQ(mine.day, firsts.day);
            }
        }
    }
    // Appending to meter 1 must leave meter 2's hourly archive unchanged.
    simulator.instrument(1).appendNextRecord(sim::ArchiveKind::Hourly);
    EXPECT_EQ(simulator.instrument(1).recordCount(sim::ArchiveKind::Hourly),
        simulator.instrument(2).recordCount(sim::ArchiveKind::Hourly) + 1)
        << "one meter's archive grows alone";

    sim::Simulator again(Fleet(3));
    // A second simulator built from the same scenario must produce byte-identical archives.
    EXPECT_EQ(again.instrument(2).state().archives, simulator.instrument(2).state().archives) << "deterministic";
}

TEST(Fleet, LatencyAppliesToEveryMeterAtOnce)
{
    sim::Simulator simulator(Fleet(50));
    // The delay set through faults() applies to all 50 meters of the simulator.
    simulator.faults().replyDelayMs = 200;
    ASSERT_NE(simulator.startTcp(), 0);
    QElapsedTimer timer;
    timer.start();
    const std::vector<QByteArray> replies = AskAll(simulator.tcpPorts(), 10'000);
    const qint64 elapsed = timer.elapsed();
    ASSERT_EQ(replies.size(), 50u);
    for (const QByteArray& reply : replies)
        EXPECT_EQ(reply.size(), kSerialAndTotalReplySize);
    EXPECT_GE(elapsed, 200);
    // One after another they would take 10 s; at once, about one latency.
    EXPECT_LT(elapsed, 2500);
}

TEST(Fleet, TakesConsecutivePortsFromTheOneGiven)
{
    // A free base port is likely to have free neighbours; a few tries make it sure enough.
    for (int attempt = 0; attempt < 5; ++attempt) {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 base = probe.serverPort();
        probe.close();
        // This guarantees that base + 3 still fits in a quint16 port number.
        if (base > 65530) continue;
        sim::Simulator simulator(Fleet(4));
        // A start value of 0 means some neighbouring port was taken, so the test tries another
        // base.
        if (simulator.startTcp(QHostAddress(QHostAddress::LocalHost), base) == 0) continue;
        EXPECT_EQ(
            simulator.tcpPorts(), (QList<quint16> { base, quint16(base + 1), quint16(base + 2), quint16(base + 3) }));
        const std::vector<QByteArray> replies = AskAll(simulator.tcpPorts());
        ASSERT_EQ(replies.size(), 4u);
        EXPECT_EQ(Decode(replies[3]).serial, sim::kBuiltInSerialNumber + 3);
        return;
    }
    GTEST_SKIP() << "no four consecutive free ports found";
}

TEST(Fleet, APortInUseFailsTheWholeStart)
{
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost, 0));
    // A port below 2 would make base 0 or negative; 0 could mean an arbitrary port, so the test is
    // skipped.
    if (taken.serverPort() < 2) GTEST_SKIP();
    sim::Simulator simulator(Fleet(3));
    // The base is one below the taken port, so the second of the three meters collides with it.
    EXPECT_EQ(simulator.startTcp(QHostAddress(QHostAddress::LocalHost), taken.serverPort() - 1), 0);
    EXPECT_FALSE(simulator.errorString().isEmpty());
    // Ports opened before the collision must be released, leaving none listening.
    EXPECT_TRUE(simulator.tcpPorts().isEmpty()) << "none left listening";
}

TEST(Fleet, ServesRtuOverTcpOnAPortPerMeterToo)
{
    sim::Simulator simulator(Fleet(3));
    ASSERT_NE(simulator.startRtuOverTcp(), 0);
    const QList<quint16> ports = simulator.rtuOverTcpPorts();
    ASSERT_EQ(ports.size(), 3);
    for (int i = 0; i < 3; ++i) {
        TcpClient client;
        ASSERT_TRUE(client.connectTo(ports[i]));
        QByteArray serial = Hex("01 03 02 04 D2");
        // The serial number's low byte is 0xD2 + i, which makes meter 2's serial 0x04D4.
        serial[4] = static_cast<char>(0xD2 + i);
        // The reply is 7 bytes: address, function, byte count, two data bytes and a two-byte CRC.
        EXPECT_EQ(client.exchange(WithCrc(Hex("01 03 0021 0001")), 7), WithCrc(serial)) << i;
    }
    EXPECT_EQ(simulator.totalStats().replies, 3u);
    simulator.resetStats();
    // After resetStats, every counter in the total equals a default MeterStats.
    EXPECT_EQ(simulator.totalStats(), sim::MeterStats {});
}

TEST(Fleet, IsNotServedOnASerialLine)
{
    sim::Simulator simulator(Fleet(2));
    // A fleet cannot be served on a pseudo-terminal. The call returns an empty path and sets an
    // error string.
    EXPECT_TRUE(simulator.startRtuOnPty(1, false).isEmpty());
    EXPECT_FALSE(simulator.errorString().isEmpty());
}

} // namespace
