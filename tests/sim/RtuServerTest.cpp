// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimTestSupport.h"

#include "sim/Simulator.h"

#include <gtest/gtest.h>

using namespace simtest;

namespace {

// A read of the 45 input registers from 0x1000 for address 1, ending in its two CRC bytes.
const QByteArray kRtuCurrentDataRequest = Hex("01 04 10 00 00 2D 34 D7");
// 95 bytes are the address, the function, the byte count, 90 data bytes and 2 CRC bytes.
constexpr int kRtuCurrentDataFrameSize = 95;

sim::Scenario LineScenario()
{
    sim::Scenario scenario = StillScenario();
    // Long enough that a request written in pieces by a busy test machine still counts as one.
    scenario.silenceGapMs = 80;
    return scenario;
}

class SimRtu : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Serves address 1 on a new pseudo-terminal; an empty path means starting failed, and
        // errorString gives the reason.
        path = simulator.startRtuOnPty(1, false);
        ASSERT_FALSE(path.isEmpty()) << simulator.errorString().toStdString();
        line = std::make_unique<PtyClient>(path);
        ASSERT_TRUE(line->isOpen());
    }

    // The expected byte count lets each test state the exact frame size it waits for, so a short
    // reply shows up as a size mismatch.
    QByteArray exchange(const QByteArray& frame, int expected)
    {
        line->write(frame);
        return line->read(expected);
    }

    // Declared before `line`, so the simulator is built first and destroyed last, after the client
    // has closed its end.
    sim::Simulator simulator { LineScenario() };
    QString path;
    std::unique_ptr<PtyClient> line;
};

TEST_F(SimRtu, CurrentDataRequestGets95BytesWithARightCrc)
{
    EXPECT_TRUE(path.startsWith(QStringLiteral("/dev/")));
    const QByteArray reply = exchange(kRtuCurrentDataRequest, kRtuCurrentDataFrameSize);
    ASSERT_EQ(reply.size(), kRtuCurrentDataFrameSize);
    EXPECT_EQ(reply.left(3), Hex("01 04 5A"));
    EXPECT_TRUE(CrcIsRight(reply));
    // Listening through kQuietMs after a full reply shows that no second frame follows it.
    EXPECT_TRUE(line->readFor(kQuietMs).isEmpty()) << "one reply, nothing after it";
}

TEST_F(SimRtu, ArchiveRecordFrameIs46Bytes)
{
    // Hourly index 0x01DF = 479 is the newest of 480 records. 46 bytes are the address, the
    // function, 2 index bytes, the 40-byte record and 2 CRC bytes.
    const QByteArray reply = exchange(WithCrc(Hex("01 46 01 DF")), 46);
    ASSERT_EQ(reply.size(), 46);
    EXPECT_EQ(reply.left(4), Hex("01 46 01 DF"));
    EXPECT_TRUE(CrcIsRight(reply));
}

TEST_F(SimRtu, ClockWriteIsReadBack)
{
    const QByteArray clock = Hex("0005 0007 0009 000E 0005 0002 07DE");
    // The write reply is 8 bytes: address, function, start, count and CRC. The read reply is 19: 3
    // header bytes, 14 data bytes and 2 CRC bytes.
    EXPECT_EQ(exchange(WithCrc(Hex("01 10 0008 0007 0E") + clock), 8), WithCrc(Hex("01 10 0008 0007")));
    EXPECT_EQ(exchange(WithCrc(Hex("01 03 0008 0007")), 19), WithCrc(Hex("01 03 0E") + clock));
}

TEST_F(SimRtu, ExceptionRepliesAreFiveByteFrames)
{
    // An exception frame is address, function with its high bit set, code and two CRC bytes: 5
    // bytes in all.
    EXPECT_EQ(exchange(WithCrc(Hex("01 03 0020 0008")), 5), WithCrc(Hex("01 83 02")));
    EXPECT_EQ(exchange(WithCrc(Hex("01 46 01 E0")), 5), WithCrc(Hex("01 C6 02"))) << "record index beyond the archive";
    // A function of unknown length ends at the pause in the line.
    EXPECT_EQ(exchange(WithCrc(Hex("01 2B 0E 01 00")), 5), WithCrc(Hex("01 AB 01")));
}

TEST_F(SimRtu, ARequestWhoseLengthDoesNotFitItsFunctionGetsIllegalDataValue)
{
    // Framed by the pause, as an instrument frames it, the whole request holds its CRC.
    EXPECT_EQ(exchange(WithCrc(Hex("01 03 0008 0007 00")), 5), WithCrc(Hex("01 83 03")));
    // Each request is longer or shorter than its function allows, so it reaches the handler whole
    // and gets code 03. The last exchange shows the line still answers a proper request
    // afterwards.
    EXPECT_EQ(exchange(WithCrc(Hex("01 46 012C 00")), 5), WithCrc(Hex("01 C6 03")));
    EXPECT_EQ(exchange(WithCrc(Hex("01 04 1000")), 5), WithCrc(Hex("01 84 03")));
    EXPECT_EQ(exchange(kRtuCurrentDataRequest, kRtuCurrentDataFrameSize).size(), kRtuCurrentDataFrameSize);
}

TEST_F(SimRtu, OnlyIntactRequestsToItsOwnAddressAreAnswered)
{
    // A request to another address, one to address 0, and one with a single CRC bit flipped all
    // get no reply. The proper request that follows is still answered, so none of the ignored
    // bytes spoil it.
    line->write(WithCrc(Hex("02 04 10 00 00 2D")));
    line->write(WithCrc(Hex("00 04 10 00 00 2D")));
    QByteArray damaged = kRtuCurrentDataRequest;
    damaged[7] = static_cast<char>(damaged[7] ^ 0x01);
    line->write(damaged);
    EXPECT_TRUE(line->readFor(kQuietMs).isEmpty());
    EXPECT_EQ(exchange(kRtuCurrentDataRequest, kRtuCurrentDataFrameSize).size(), kRtuCurrentDataFrameSize);
}

TEST_F(SimRtu, RequestInPiecesIsOneRequest)
{
    // The pieces are 10 ms apart, well inside the 80 ms silence gap, so they form one request.
    line->write(kRtuCurrentDataRequest.left(2));
    QTest::qWait(10);
    line->write(kRtuCurrentDataRequest.mid(2, 3));
    QTest::qWait(10);
    line->write(kRtuCurrentDataRequest.mid(5));
    const QByteArray reply = line->read(kRtuCurrentDataFrameSize);
    EXPECT_EQ(reply.size(), kRtuCurrentDataFrameSize);
    EXPECT_TRUE(CrcIsRight(reply));
}

TEST_F(SimRtu, SilenceEndsAFragmentSoTheNextRequestStandsAlone)
{
    line->write(kRtuCurrentDataRequest.left(3));
    // 200 ms is longer than the 80 ms gap, so the three bytes end as a frame of their own and get
    // no reply.
    EXPECT_TRUE(line->readFor(200).isEmpty());
    EXPECT_EQ(exchange(kRtuCurrentDataRequest, kRtuCurrentDataFrameSize).size(), kRtuCurrentDataFrameSize);
}

TEST_F(SimRtu, NetworkNumberWrittenOverTheLineTakesEffect)
{
    // Writing 9 to holding register 0 is still answered from address 1. From then on, requests to
    // address 1 are ignored and address 9 answers, reading back 0x0009.
    EXPECT_EQ(exchange(WithCrc(Hex("01 10 0000 0001 02 0009")), 8), WithCrc(Hex("01 10 0000 0001")));
    line->write(kRtuCurrentDataRequest);
    EXPECT_TRUE(line->readFor(kQuietMs).isEmpty());
    EXPECT_EQ(exchange(WithCrc(Hex("09 03 0000 0001")), 7), WithCrc(Hex("09 03 02 0009")));
}

TEST_F(SimRtu, EveryNthReplyHasABadCrc)
{
    // With corruptCrcEvery at 2, only the second of three replies carries a wrong CRC; 93 is the
    // 95-byte frame without its two CRC bytes.
    simulator.faults().corruptCrcEvery = 2;
    const QByteArray first = exchange(kRtuCurrentDataRequest, kRtuCurrentDataFrameSize);
    const QByteArray second = exchange(kRtuCurrentDataRequest, kRtuCurrentDataFrameSize);
    const QByteArray third = exchange(kRtuCurrentDataRequest, kRtuCurrentDataFrameSize);
    ASSERT_EQ(second.size(), kRtuCurrentDataFrameSize);
    EXPECT_TRUE(CrcIsRight(first));
    EXPECT_FALSE(CrcIsRight(second));
    EXPECT_EQ(second.left(93), first.left(93)) << "only the CRC is spoilt";
    EXPECT_TRUE(CrcIsRight(third));
}

TEST_F(SimRtu, EveryNthReplyIsDropped)
{
    // With dropEvery at 2, the second request goes unanswered and the third is answered normally.
    simulator.faults().dropEvery = 2;
    EXPECT_EQ(exchange(kRtuCurrentDataRequest, kRtuCurrentDataFrameSize).size(), kRtuCurrentDataFrameSize);
    line->write(kRtuCurrentDataRequest);
    EXPECT_TRUE(line->readFor(kQuietMs).isEmpty());
    EXPECT_EQ(exchange(kRtuCurrentDataRequest, kRtuCurrentDataFrameSize).size(), kRtuCurrentDataFrameSize);
}

TEST_F(SimRtu, ReplyIsDelayed)
{
    // A 250 ms delay means nothing arrives within the first 150 ms, and then the whole reply
    // comes.
    simulator.faults().replyDelayMs = 250;
    line->write(kRtuCurrentDataRequest);
    EXPECT_TRUE(line->readFor(150).isEmpty());
    EXPECT_EQ(line->read(kRtuCurrentDataFrameSize).size(), kRtuCurrentDataFrameSize);
}

TEST_F(SimRtu, ExceptionForAChosenFunction)
{
    // Only function 4 is refused, with the chosen code 4; a function 3 read of 0x0021 is still
    // answered with 0x04D2.
    simulator.faults().exceptionFunction = 4;
    simulator.faults().exceptionCode = 4;
    EXPECT_EQ(exchange(kRtuCurrentDataRequest, 5), WithCrc(Hex("01 84 04")));
    EXPECT_EQ(exchange(WithCrc(Hex("01 03 0021 0001")), 7), WithCrc(Hex("01 03 02 04D2")));
}

TEST(SimRtuLine, OtherAddressGetsItsOwnReplies)
{
    sim::Simulator simulator(LineScenario());
    // Address 17 is 0x11: a request to address 1 is ignored, and holding register 0 reads back
    // 0x0011.
    const QString path = simulator.startRtuOnPty(17, false);
    PtyClient line(path);
    ASSERT_TRUE(line.isOpen());
    line.write(kRtuCurrentDataRequest);
    EXPECT_TRUE(line.readFor(kQuietMs).isEmpty());
    line.write(WithCrc(Hex("11 03 0000 0001")));
    EXPECT_EQ(line.read(7), WithCrc(Hex("11 03 02 0011")));
}

TEST(SimRtuLine, ClientsMayComeAndGo)
{
    sim::Simulator simulator(LineScenario());
    const QString path = simulator.startRtuOnPty(1, false);
    // Each client opens and then closes the same pseudo-terminal path; the second one must still
    // be answered after the first has gone.
    for (int client = 0; client < 2; ++client) {
        PtyClient line(path);
        ASSERT_TRUE(line.isOpen());
        line.write(kRtuCurrentDataRequest);
        EXPECT_EQ(line.read(kRtuCurrentDataFrameSize).size(), kRtuCurrentDataFrameSize) << "client " << client;
    }
}

} // namespace
