// SPDX-License-Identifier: GPL-3.0-or-later
#include "WireClients.h"

#include "sim/Instrument.h"

#include <gtest/gtest.h>

using namespace simtest;

namespace {

// Units 1, 2, 3 and 7 behind one endpoint; unit 3's path is down.
sim::Scenario GatewayScenario()
{
    sim::Scenario scenario = StillScenario();
    // Units are matched to instruments in this order, so instrument index 3 is unit 7.
    scenario.gatewayUnits = { 1, 2, 3, 7 };
    // Only unit 3 is marked unavailable; units 1, 2 and 7 answer normally.
    scenario.faults.unavailableUnits.set(3);
    return scenario;
}

struct FrameCase {
    const char* name;
    const char* request;
    const char* reply; // empty: no answer at all
};

class GatewayOverModbusTcp : public ::testing::TestWithParam<FrameCase> { };

TEST_P(GatewayOverModbusTcp, AnswersTheUnitsItHolds)
{
    sim::Simulator simulator(GatewayScenario());
    TcpClient client;
    ASSERT_TRUE(client.connectTo(simulator.startTcp()));
    const QByteArray expected = Hex(GetParam().reply);
    // The test reads exactly as many bytes as the expected reply. Comparing spaced hex makes a
    // mismatch print readably.
    EXPECT_EQ(
        client.exchange(Hex(GetParam().request), static_cast<int>(expected.size())).toHex(' '), expected.toHex(' '));
}

// Serial numbers follow the order of the units: 1234 (04D2) for unit 1, 1235 for 2, 1237 (04D5) for 7.
INSTANTIATE_TEST_SUITE_P(Frames, GatewayOverModbusTcp,
    ::testing::Values(FrameCase { "Unit1", "00 01 0000 0006 01 03 0021 0001", "00 01 0000 0005 01 03 02 04D2" },
        FrameCase { "Unit2", "00 02 0000 0006 02 04 101D 0001", "00 02 0000 0005 02 04 02 04D3" },
        FrameCase { "Unit7", "12 34 0000 0006 07 03 0021 0001", "12 34 0000 0005 07 03 02 04D5" },
        FrameCase { "Unit7NetworkNumber", "00 03 0000 0006 07 03 0000 0001", "00 03 0000 0005 07 03 02 0007" },
        FrameCase { "UnitNotHeldGets0B", "00 04 0000 0006 04 03 0021 0001", "00 04 0000 0003 04 83 0B" },
        FrameCase { "Unit255NotHeldGets0B", "00 05 0000 0006 FF 04 1000 002D", "00 05 0000 0003 FF 84 0B" },
        FrameCase { "Unit0NotHeldGets0B", "00 06 0000 0004 00 46 0000", "00 06 0000 0003 00 C6 0B" },
        FrameCase { "UnavailableUnitGets0A", "00 07 0000 0006 03 03 0021 0001", "00 07 0000 0003 03 83 0A" },
        FrameCase { "ExceptionOfTheUnitItself", "00 08 0000 0006 02 03 0026 0001", "00 08 0000 0003 02 83 02" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Gateway, CountsWhatReachedEachUnitApartFromWhatReachedNone)
{
    sim::Simulator simulator(GatewayScenario());
    TcpClient client;
    ASSERT_TRUE(client.connectTo(simulator.startTcp()));
    // Unit 7 is held and answers with an 11-byte read reply; unit 9 is not held and gets a 9-byte
    // exception.
    EXPECT_EQ(client.exchange(Hex("00 01 0000 0006 07 03 0021 0001"), 11).size(), 11);
    EXPECT_EQ(client.exchange(Hex("00 02 0000 0006 09 03 0021 0001"), 9).size(), 9);
    EXPECT_EQ(simulator.instrumentCount(), 4);
    EXPECT_EQ(simulator.unitId(3), std::optional<std::uint8_t>(7));
    EXPECT_EQ(simulator.stats(3).requests, 1u);
    // Unit 1 at index 0 received nothing, so its requests count stays 0.
    EXPECT_EQ(simulator.stats(0).requests, 0u);
    const sim::MeterStats total = simulator.totalStats();
    // The total includes the unit-9 request, which reached no instrument. The per-unit counters
    // cover only requests that reached a unit.
    EXPECT_EQ(total.requests, 2u);
    EXPECT_EQ(total.replies, 2u);
    EXPECT_EQ(total.exceptions, 1u) << "the gateway's own 0x0B";
}

TEST(Gateway, ASingleInstrumentHasNoUnitAndAnswersAny)
{
    sim::Simulator simulator(StillScenario());
    EXPECT_EQ(simulator.unitId(0), std::nullopt);
    TcpClient client;
    ASSERT_TRUE(client.connectTo(simulator.startTcp()));
    // A single instrument answers any unit, here 0x2A, and echoes that unit in its reply.
    EXPECT_EQ(client.exchange(Hex("00 01 0000 0006 2A 03 0021 0001"), 11), Hex("00 01 0000 0005 2A 03 02 04D2"));
}

// RTU over TCP: the serial transaction's frames, CRC included, through a socket.
struct RtuFrameCase {
    const char* name;
    QByteArray request;
    QByteArray reply; // empty: silence
};

class RtuOverTcpFrames : public ::testing::TestWithParam<RtuFrameCase> { };

TEST_P(RtuOverTcpFrames, AreTheSerialLinesByteForByte)
{
    sim::Scenario scenario = StillScenario();
    scenario.gatewayUnits = { 1, 2 };
    sim::Simulator simulator(std::move(scenario));
    SocketWireClient client(simulator.startRtuOverTcp());
    ASSERT_TRUE(client.isOpen());
    ArrivalLog arrivals(client);
    client.send(GetParam().request);
    // When the expected reply is empty, the test listens for kQuietMs and requires that nothing at
    // all arrives.
    if (GetParam().reply.isEmpty()) {
        arrivals.listenFor(kQuietMs);
        EXPECT_TRUE(arrivals.all().isEmpty()) << arrivals.all().toHex(' ').toStdString();
        return;
    }
    (void)arrivals.waitFor(static_cast<int>(GetParam().reply.size()));
    // After the expected byte count arrives, the test keeps listening 30 ms more, so any extra
    // trailing bytes fail the comparison.
    arrivals.listenFor(30);
    EXPECT_EQ(arrivals.all().toHex(' '), GetParam().reply.toHex(' '));
}

QByteArray ArchiveReply(quint8 address)
{
    // The record the built-in history holds at index 0, for the instrument with that address.
    sim::Scenario scenario = StillScenario();
    scenario.gatewayUnits = { 1, 2 };
    sim::Simulator simulator(std::move(scenario));
    // Addresses 1 and 2 map to instrument indices 0 and 1 in gatewayUnits order. The expected
    // frame is built from that instrument's own first hourly record.
    const auto record = simulator.instrument(address - 1).record(sim::ArchiveKind::Hourly, 0);
    // The frame is the address, function 0x46 and a zero word, followed by kArchiveRecordSize
    // record bytes, and the CRC is appended over all of it.
    QByteArray frame = Hex("00 46 0000");
    frame[0] = static_cast<char>(address);
    frame.append(reinterpret_cast<const char*>(record->data()), sim::kArchiveRecordSize);
    return WithCrc(frame);
}

// ReadWithItsCrcBytes spells out the CRC, while BadCrcGetsSilence alters only its last byte.
// TwoRequestsInOneSegment expects both replies in request order. UnknownFunctionEndsAtThePause
// expects exception 01 with function 0xAB = 0x2B | 0x80.
INSTANTIATE_TEST_SUITE_P(Frames, RtuOverTcpFrames,
    ::testing::Values(
        RtuFrameCase { "ReadSerialOfAddress1", WithCrc(Hex("01 03 0021 0001")), WithCrc(Hex("01 03 02 04D2")) },
        RtuFrameCase { "ReadSerialOfAddress2", WithCrc(Hex("02 04 101D 0001")), WithCrc(Hex("02 04 02 04D3")) },
        RtuFrameCase { "ReadWithItsCrcBytes", Hex("01 03 0021 0001 D4 00"), Hex("01 03 02 04 D2 3A D9") },
        RtuFrameCase { "WriteTheClock", WithCrc(Hex("02 10 0008 0007 0E 0005 0007 0009 000E 0005 0002 07DE")),
            WithCrc(Hex("02 10 0008 0007")) },
        RtuFrameCase { "ArchiveRecord", WithCrc(Hex("02 46 0000")), ArchiveReply(2) },
        RtuFrameCase { "IllegalAddress", WithCrc(Hex("01 03 0026 0001")), WithCrc(Hex("01 83 02")) },
        RtuFrameCase { "UnknownFunctionEndsAtThePause", WithCrc(Hex("02 2B 0E 01 00")), WithCrc(Hex("02 AB 01")) },
        RtuFrameCase { "TwoRequestsInOneSegment", WithCrc(Hex("01 03 0021 0001")) + WithCrc(Hex("02 03 0021 0001")),
            WithCrc(Hex("01 03 02 04D2")) + WithCrc(Hex("02 03 02 04D3")) },
        RtuFrameCase { "AddressNobodyHoldsGetsSilence", WithCrc(Hex("05 03 0021 0001")), {} },
        RtuFrameCase { "BadCrcGetsSilence", Hex("01 03 0021 0001 D4 01"), {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RtuOverTcp, ARequestInPiecesWithPausesIsStillOneRequest)
{
    sim::Simulator simulator(StillScenario());
    SocketWireClient client(simulator.startRtuOverTcp());
    ASSERT_TRUE(client.isOpen());
    ArrivalLog arrivals(client);
    const QByteArray request = WithCrc(Hex("01 03 0021 0001"));
    // An 8-byte request goes out in pieces of 3, 3 and 2 bytes with 60 ms between them. Over TCP
    // these pauses must not split the request into several frames.
    for (qsizetype i = 0; i < request.size(); i += 3) {
        client.send(request.mid(i, 3));
        QTest::qWait(60); // far beyond the serial line's silence gap
    }
    ASSERT_TRUE(arrivals.waitFor(7));
    EXPECT_EQ(arrivals.all(), WithCrc(Hex("01 03 02 04D2")));
}

TEST(RtuOverTcp, EachConnectionIsALineOfItsOwnAndTheInstrumentIsShared)
{
    sim::Simulator simulator(StillScenario());
    const quint16 port = simulator.startRtuOverTcp();
    SocketWireClient first(port);
    SocketWireClient second(port);
    ASSERT_TRUE(first.isOpen() && second.isOpen());
    ArrivalLog firstLog(first);
    ArrivalLog secondLog(second);
    // Function 0x10 writes 0x0929 to the serial number register. Its reply is 8 bytes: address,
    // function, start, count and CRC.
    first.send(WithCrc(Hex("01 10 0021 0001 02 0929")));
    ASSERT_TRUE(firstLog.waitFor(8));
    second.send(WithCrc(Hex("01 03 0021 0001")));
    ASSERT_TRUE(secondLog.waitFor(7));
    // The second connection reads the value the first one wrote, showing that both connections
    // reach the same instrument.
    EXPECT_EQ(secondLog.all(), WithCrc(Hex("01 03 02 0929"))) << "the serial number written through the first";
    firstLog.listenFor(30);
    // After 30 ms more, the first log still holds only its own 8-byte reply.
    EXPECT_EQ(firstLog.all().size(), 8) << "no reply goes to the other connection";
}

TEST(GatewayOnASerialLine, HoldsItsUnitsOnOneBusOneRequestAtATime)
{
    sim::Scenario scenario = StillScenario();
    scenario.gatewayUnits = { 4, 5, 6 };
    sim::Simulator simulator(std::move(scenario));
    PtyWireClient line(simulator.startRtuOnPty(1, false));
    ASSERT_TRUE(line.isOpen());
    ArrivalLog arrivals(line);
    for (const quint8 address : { 4, 5, 6, 1 }) {
        // The log is cleared before each request, so each reply is checked on its own.
        arrivals.restart();
        QByteArray request = Hex("00 03 0021 0001");
        request[0] = static_cast<char>(address);
        line.send(WithCrc(request));
        if (address == 1) {
            arrivals.listenFor(kQuietMs);
            EXPECT_TRUE(arrivals.all().isEmpty()) << "the single-instrument address means nothing here";
            continue;
        }
        ASSERT_TRUE(arrivals.waitFor(7)) << int(address);
        QByteArray serial = Hex("00 03 02 04 D2"); // 1234 for the first unit, one more for each next
        serial[0] = static_cast<char>(address);
        // Units 4, 5 and 6 get serials 0x04D2, 0x04D3 and 0x04D4, one more for each unit in
        // gatewayUnits order.
        serial[4] = static_cast<char>(0xD2 + address - 4);
        EXPECT_EQ(arrivals.all(), WithCrc(serial));
    }
    EXPECT_EQ(simulator.totalStats().overlaps, 0u);
    // Only the three answered requests count; the silent address-1 request does not.
    EXPECT_EQ(simulator.totalStats().requests, 3u);
}

} // namespace
