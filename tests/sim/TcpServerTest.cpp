// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimTestSupport.h"

#include "sim/Simulator.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace simtest;

namespace {

// Modbus TCP read of input registers (function 4). The header carries transaction identifier
// 0x0100, protocol 0, length 6 and unit 0xFF. The body is start address 0x1000 and 0x2D = 45
// registers.
const QByteArray kTcpCurrentDataRequest = Hex("01 00 00 00 00 06 FF 04 10 00 00 2D");
// 7-byte MBAP header plus a 92-byte PDU: the function byte, a byte count of 0x5A = 90, and 45
// two-byte registers.
constexpr int kCurrentDataReplySize = 7 + 92;

class SimTcp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // startTcp returns the listening port, or 0 when listening failed. An ASSERT in SetUp ends
        // the test before its body runs.
        port = simulator.startTcp();
        ASSERT_NE(port, 0) << simulator.errorString().toStdString();
        ASSERT_TRUE(client.connectTo(port));
    }

    // Declared before client, so the client is destroyed before the simulator.
    sim::Simulator simulator { StillScenario() };
    quint16 port = 0;
    TcpClient client;
};

TEST_F(SimTcp, CurrentDataReplyEchoesTheIdentifierWithA92BytePdu)
{
    const QByteArray reply = client.exchange(kTcpCurrentDataRequest, kCurrentDataReplySize);
    ASSERT_EQ(reply.size(), kCurrentDataReplySize);
    EXPECT_EQ(reply.left(7), Hex("01 00 00 00 00 5D FF")) << "identifier, protocol, length 93, unit";
    EXPECT_EQ(reply.mid(7, 2), Hex("04 5A"));
    // Data byte 58 is the 30th register; 0x04D2 is 1234.
    EXPECT_EQ(reply.mid(7 + 2 + 58, 2), Hex("04 D2")) << "serial number 1234";
}

TEST_F(SimTcp, AnyUnitIdentifierIsAnsweredAndEchoed)
{
    // The first request uses identifier 0xABCD and unit 0x11, the second unit 0. Both read one
    // holding register (function 3) at address 0.
    for (const char* request : { "AB CD 00 00 00 06 11 03 00 00 00 01", "00 01 00 00 00 06 00 03 00 00 00 01" }) {
        const QByteArray sent = Hex(request);
        const QByteArray reply = client.exchange(sent, 11);
        ASSERT_EQ(reply.size(), 11) << request;
        EXPECT_EQ(reply.left(2), sent.left(2));
        // The length field is 5: unit, function, byte count and one two-byte register. The unit
        // byte must be the request's seventh byte echoed back.
        EXPECT_EQ(reply.mid(2, 5), Hex("00 00 00 05") + sent.mid(6, 1));
        EXPECT_EQ(reply.mid(7), Hex("03 02 00 01"));
    }
}

TEST_F(SimTcp, ClockWriteIsReadBack)
{
    // Seven registers are written by function 0x10 at address 8 with byte count 0x0E. The MBAP
    // length 0x15 = 21 counts unit, function, address, quantity, byte count and these 14 bytes.
    const QByteArray clock = Hex("0005 0007 0009 000E 0005 0002 07DE");
    EXPECT_EQ(
        client.exchange(Hex("00 01 0000 0015 FF 10 0008 0007 0E") + clock, 12), Hex("00 01 0000 0006 FF 10 0008 0007"));
    // Reading the same seven registers back must return the written bytes. The 9 + 14 bytes are
    // header, function, byte count and data.
    EXPECT_EQ(client.exchange(Hex("00 02 0000 0006 FF 03 0008 0007"), 9 + 14), Hex("00 02 0000 0011 FF 03 0E") + clock);
}

TEST_F(SimTcp, RequestsInOneSegmentOrInPiecesAreAnsweredInOrder)
{
    // Two frames in one write: a read of register 0x21, then a function 0x2B frame. The second is
    // answered in the exception form 0xAB with code 1.
    const QByteArray two = Hex("07 00 0000 0006 FF 03 0021 0001") + Hex("08 00 0000 0003 FF 2B 00");
    EXPECT_EQ(client.exchange(two, 11 + 9), Hex("07 00 0000 0005 FF 03 02 04D2") + Hex("08 00 0000 0003 FF AB 01"));

    client.received.clear();
    // Five bytes stop inside the header's length field, so the server cannot know where the frame
    // ends and must wait.
    client.socket.write(kTcpCurrentDataRequest.left(5));
    client.socket.flush();
    EXPECT_TRUE(client.collect(1, kQuietMs).isEmpty()) << "no answer to half a request";
    client.socket.write(kTcpCurrentDataRequest.mid(5));
    EXPECT_EQ(client.collect(kCurrentDataReplySize).size(), kCurrentDataReplySize);
}

// Faults that change one thing in the reply to the current-data request.
struct AlteredReply {
    // Becomes the instantiated test's name through the lambda given to INSTANTIATE_TEST_SUITE_P.
    const char* name;
    // Switches the fault on in the simulator's plan before the request is sent.
    void (*set)(sim::FaultPlan&);
    int replySize;
    const char* head; // the reply's first bytes
};

class SimTcpAlteredReply : public SimTcp, public ::testing::WithParamInterface<AlteredReply> { };

TEST_P(SimTcpAlteredReply, ShowsUp)
{
    GetParam().set(simulator.faults());
    const QByteArray reply = client.exchange(kTcpCurrentDataRequest, GetParam().replySize);
    EXPECT_EQ(reply.size(), GetParam().replySize);
    // Compared as spaced hex text so a failure prints readable bytes; only the listed leading
    // bytes are checked.
    EXPECT_EQ(reply.left(Hex(GetParam().head).size()).toHex(' '), Hex(GetParam().head).toHex(' '));
}

INSTANTIATE_TEST_SUITE_P(Faults, SimTcpAlteredReply,
    ::testing::Values(
        AlteredReply { "ExceptionForFunction4", [](sim::FaultPlan& f) { f.exceptionFunction = 4, f.exceptionCode = 6; },
            9, "01 00 0000 0003 FF 84 06" },
        AlteredReply { "WrongTransactionId", [](sim::FaultPlan& f) { f.wrongTransactionIdEvery = 1; },
            kCurrentDataReplySize, "02 00 0000 005D FF 04 5A" },
        AlteredReply { "WrongUnitId", [](sim::FaultPlan& f) { f.wrongUnitIdEvery = 1; }, kCurrentDataReplySize,
            "01 00 0000 005D 01 04 5A" },
        AlteredReply { "WrongLength", [](sim::FaultPlan& f) { f.wrongLengthEvery = 1; }, kCurrentDataReplySize,
            "01 00 0000 005E FF 04 5A" },
        AlteredReply { "OtherFunctionUntouched", [](sim::FaultPlan& f) { f.exceptionFunction = 3; },
            kCurrentDataReplySize, "01 00 0000 005D FF 04 5A" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimTcp, EveryNthReplyIsDropped)
{
    // With dropEvery 2 the first reply comes, the second is withheld, and the third comes again.
    simulator.faults().dropEvery = 2;
    EXPECT_EQ(client.exchange(kTcpCurrentDataRequest, kCurrentDataReplySize).size(), kCurrentDataReplySize);
    // Asks for a single byte and waits only kQuietMs; an empty result means nothing arrived.
    EXPECT_TRUE(client.exchange(kTcpCurrentDataRequest, 1, kQuietMs).isEmpty());
    EXPECT_EQ(client.exchange(kTcpCurrentDataRequest, kCurrentDataReplySize).size(), kCurrentDataReplySize);
}

TEST_F(SimTcp, ReplyIsDelayed)
{
    simulator.faults().replyDelayMs = 250;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(client.exchange(kTcpCurrentDataRequest, kCurrentDataReplySize).size(), kCurrentDataReplySize);
    // 10 ms below the configured 250 ms, as slack.
    EXPECT_GE(timer.elapsed(), 240);
}

TEST_F(SimTcp, ReplyComesInTwoPartsWithAPause)
{
    simulator.faults().tcpSplitPauseMs = 300;
    client.socket.write(kTcpCurrentDataRequest);
    // readyRead is emitted from the event loop, so a spy made after the write still catches the
    // first arrival.
    QSignalSpy readable(&client.socket, &QTcpSocket::readyRead);
    ASSERT_TRUE(readable.wait(kReplyTimeoutMs));
    const QByteArray first = client.socket.readAll();
    EXPECT_GT(first.size(), 0);
    EXPECT_LT(first.size(), kCurrentDataReplySize) << "the first read event brings only part of the reply";
    // Seeds the buffer with the first part so collect counts it toward the full reply size.
    client.received = first;
    EXPECT_EQ(client.collect(kCurrentDataReplySize).size(), kCurrentDataReplySize);
    EXPECT_EQ(client.received.left(7), Hex("01 00 00 00 00 5D FF"));
}

TEST_F(SimTcp, ConnectionClosesAfterNRequests)
{
    simulator.faults().closeAfterRequests = 2;
    EXPECT_EQ(client.exchange(kTcpCurrentDataRequest, kCurrentDataReplySize).size(), kCurrentDataReplySize);
    EXPECT_EQ(client.socket.state(), QAbstractSocket::ConnectedState);
    // The second request is the last one allowed, yet its reply must still arrive before the
    // connection closes.
    EXPECT_EQ(client.exchange(kTcpCurrentDataRequest, kCurrentDataReplySize).size(), kCurrentDataReplySize)
        << "the last reply still goes out";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return client.socket.state() == QAbstractSocket::UnconnectedState; }, kReplyTimeoutMs));

    // A fresh connection shows that only the old connection was closed, not the listener.
    TcpClient again;
    ASSERT_TRUE(again.connectTo(port)) << "the server itself goes on";
    EXPECT_EQ(again.exchange(kTcpCurrentDataRequest, kCurrentDataReplySize).size(), kCurrentDataReplySize);
}

TEST(SimTcpServer, StopClosesTheListenerAndConnections)
{
    sim::Simulator simulator(StillScenario());
    // LocalHost with port 0 lets the system choose a free port, which is returned.
    const quint16 port = simulator.startTcp(QHostAddress(QHostAddress::LocalHost), 0);
    ASSERT_NE(port, 0);
    TcpClient client;
    ASSERT_TRUE(client.connectTo(port));
    simulator.stop();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return client.socket.state() == QAbstractSocket::UnconnectedState; }, kReplyTimeoutMs));
    TcpClient late;
    // After stop nothing listens on the port, so connecting fails.
    EXPECT_FALSE(late.connectTo(port));
}

} // namespace
