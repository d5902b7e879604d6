// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SerialPortSetup.h"
#include "common/AwaitTask.h"
#include "common/Hex.h"
#include "common/PtyPair.h"
#include "instrument/OperatorTexts.h"
#include "link/Crc16.h"
#include "link/LinkSession.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>

// RTU frames over the serial line, through the link session, against a
// pseudo-terminal whose far end the test plays: framing, the reply's end by
// its length, by the interval and by the total time-out, and what happens
// after a reply that came too late.

namespace {

// Short time-outs keep the suite fast; the tests marked "real" run the real ones.
constexpr SerialTimeouts kFastRtu { 100, 2, 200, 10, 100 };

// Grows the frame by two bytes and writes the CRC of the original bytes into them. EXPECT_TRUE
// reports a failed append without leaving the helper, which has to return a value.
QByteArray withRtuCrc(const char* hex)
{
    std::vector<std::uint8_t> frame = Bytes(hex);
    const std::size_t length = frame.size();
    frame.resize(length + 2);
    EXPECT_TRUE(AppendCrc16(frame, length));
    return Raw(frame);
}

// Builds address 01, function 04, count 5A and 90 data bytes, 95 bytes once the CRC is added. Each
// value is written as decimal text but read back as hex digits. With first from 10 to 20, every
// value stays two digits, so each gives one byte.
QByteArray currentDataReply(int first = 10)
{
    std::string hex = "01 04 5A";
    for (int i = 0; i < 90; ++i)
        hex += " " + std::to_string(first + i % 80);
    return withRtuCrc(hex.c_str());
}

// Keeps the received frames and counts the unanswered ones, so tests can check what the session
// reported.
class RtuRecordingObserver : public FrameObserver {
public:
    void frameSeen(const FrameRecord& frame) override
    {
        if (frame.direction == FrameDirection::Received) received << Raw({ frame.bytes.begin(), frame.bytes.end() });
        if (frame.direction == FrameDirection::Unanswered) ++unanswered;
    }
    QList<QByteArray> received;
    int unanswered = 0;
};

class RtuTransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.isValid());
        // Fast time-outs are set before the port is opened. The address is 1, matching the request
        // frame below, and every progress text is recorded.
        setTimeouts(kFastRtu);
        ASSERT_EQ(OpenSerialPort(link, pty.slavePath()), std::nullopt);
        link.setSerialAddress(1);
        link.attachObserver(&observer);
        QObject::connect(&link, &LinkSession::progress, [this](const LinkProgress& p) { progress << LinkProgressText(p); });
    }
    // The observer is destroyed before the link, since members go in reverse order, so it is
    // detached first.
    void TearDown() override { link.detachObserver(&observer); }

    void setTimeouts(const SerialTimeouts& timeouts)
    {
        // Only the serial part of the timing changes; the rest is kept as the session had it.
        LinkTiming timing = link.timing();
        timing.serial = timeouts;
        link.setTiming(timing);
    }

    // The default PDU is the request frame below without its address and CRC; 92 is the 95-byte
    // reply less those three bytes. Progress texts and received frames are cleared first, so each
    // check sees only this exchange.
    ExchangeResult run(const char* pduHex = "04 10 00 00 2D", int expectedPdu = 92)
    {
        progress.clear();
        observer.received.clear();
        const std::vector<std::uint8_t> pdu = Bytes(pduHex);
        last = Await(link.exchange(pdu, expectedPdu));
        return last;
    }
    QByteArray replyPdu() const { return Raw({ last.pdu.begin(), last.pdu.end() }); }

    PtyPair pty;
    LinkSession link;
    RtuRecordingObserver observer;
    QStringList progress;
    ExchangeResult last;
    const QByteArray request = Raw("01 04 10 00 00 2D 34 D7");
};

TEST_F(RtuTransportTest, SendsTheRequestAndTakesAFullReply)
{
    QByteArray seen;
    pty.respond([&](const QByteArray& bytes) {
        seen += bytes;
        // The reply goes out only once the whole 8-byte request has come in, whatever pieces it
        // arrives in.
        if (seen.size() == request.size()) pty.send(currentDataReply());
    });
    ASSERT_EQ(run().error, ExchangeError::None);
    EXPECT_EQ(HexOf(seen), HexOf(request));
    EXPECT_EQ(replyPdu(), currentDataReply().mid(1, 92));
    // The first progress text is empty, and the last one carries the 95 bytes received.
    EXPECT_EQ(progress, (QStringList { "", "Передача запроса", "Ожидание ответа", "Принято 95 байт" }));
}

TEST_F(RtuTransportTest, ReplyInPiecesIsCollectedUpToTheExpectedLength)
{
    pty.respond([&](const QByteArray&) {
        const QByteArray full = currentDataReply();
        pty.send(full.left(40));
        // The rest follows 30 ms later; the read keeps going because fewer than the expected bytes
        // have come.
        QTimer::singleShot(30, &link, [this, full] { pty.send(full.mid(40)); });
    });
    ASSERT_EQ(run().error, ExchangeError::None);
    EXPECT_EQ(replyPdu(), currentDataReply().mid(1, 92));
}

TEST_F(RtuTransportTest, AShortReplyOfUnknownLengthEndsOnTheIntervalTimeout)
{
    // Four bytes of a 95-byte reply arrive. The read ends when the line stays quiet for the
    // interval, and the cut frame fails its CRC.
    pty.respond([&](const QByteArray&) { pty.send(Raw("01 04 5A AA")); });
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(run().error, ExchangeError::CrcError);
    const qint64 elapsed = timer.elapsed();
    // The read must not end before the interval, and must end well before the total time-out for
    // 95 bytes; the lower bound has 5 ms of slack.
    EXPECT_GE(elapsed, kFastRtu.readIntervalMs - 5);
    EXPECT_LT(elapsed, kFastRtu.readTotalFor(95));
    EXPECT_EQ(progress.last(), "Принято 4 байт");
}

// An exception reply is five bytes whatever was asked: it ends when its last byte is in.
TEST_F(RtuTransportTest, AnExceptionReplyEndsAsSoonAsItIsWholeWithTheRealTimeouts)
{
    // With the standard time-outs the interval is one second, so finishing in under 300 ms shows
    // the end was found from the frame itself.
    setTimeouts(kStandardSerialTimeouts);
    const QByteArray exception = withRtuCrc("01 84 02");
    pty.respond([&](const QByteArray&) { pty.send(exception); });
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(run().error, ExchangeError::None);
    EXPECT_LT(timer.elapsed(), 300); // not the one-second interval
    EXPECT_EQ(HexOf(replyPdu()), "84 02");
    EXPECT_EQ(progress.last(), "Принято 5 байт");
}

TEST_F(RtuTransportTest, SilentLineEndsAfterTheTotalTimeoutAndKeepsTheEventLoopRunning)
{
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    // A 20 ms ticker counts how often the event loop ran while the exchange waited.
    ticker.start(20);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(run().error, ExchangeError::NoAnswer);
    EXPECT_GE(timer.elapsed(), kFastRtu.readTotalFor(95) - 5);
    EXPECT_LT(timer.elapsed(), kFastRtu.readTotalFor(95) + 1000);
    EXPECT_GE(ticks, 5); // the event loop ran while the line was silent
    EXPECT_EQ(progress.last(), "Принято 0 байт");
    EXPECT_EQ(observer.unanswered, 1);
}

TEST_F(RtuTransportTest, BytesLeftFromAnEarlierRequestAreDiscarded)
{
    pty.send(Raw("01 04 5A AA BB CC")); // the tail of a reply that came too late
    // qWait lets the stale bytes reach the port before the request is sent; only the fresh
    // exception reply must come back.
    QTest::qWait(50);
    pty.respond([&](const QByteArray&) { pty.send(withRtuCrc("01 84 02")); });
    ASSERT_EQ(run().error, ExchangeError::None);
    EXPECT_EQ(HexOf(replyPdu()), "84 02");
}

// A reply that comes after its request timed out must never be taken for the
// next request's: the next request waits until the line has been quiet.
TEST_F(RtuTransportTest, AReplyLaterThanItsTimeoutIsDrainedNotTakenForTheNextOne)
{
    int requests = 0;
    pty.respond([&](const QByteArray&) {
        const int number = ++requests;
        // The first reply comes 60 ms after its time-out; the second at once.
        const int delay = number == 1 ? kFastRtu.readTotalFor(95) + 60 : 0;
        QTimer::singleShot(delay, &link, [this, number] { pty.send(currentDataReply(number == 1 ? 10 : 20)); });
    });
    // The first run times out, and its reply arrives 60 ms later, while the second run is under
    // way.
    EXPECT_EQ(run().error, ExchangeError::NoAnswer);
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(run().error, ExchangeError::None);
    EXPECT_EQ(replyPdu(), currentDataReply(20).mid(1, 92)) << "the late reply was taken";
    EXPECT_EQ(requests, 2);
    // The cost: the line's interval time-out of silence after the late bytes.
    EXPECT_GE(timer.elapsed(), 60 + kFastRtu.readIntervalMs - 20);
}

TEST_F(RtuTransportTest, AfterASuccessNoQuietIsWaitedFor)
{
    // Each request is answered at once. A second run right after a success must start without the
    // quiet wait that follows a time-out.
    pty.respond([&](const QByteArray&) { pty.send(currentDataReply()); });
    ASSERT_EQ(run().error, ExchangeError::None);
    QElapsedTimer timer;
    timer.start();
    ASSERT_EQ(run().error, ExchangeError::None);
    EXPECT_LT(timer.elapsed(), kFastRtu.readIntervalMs);
}

TEST_F(RtuTransportTest, ClosedPortReturnsAtOnceWithoutTouchingTheLine)
{
    // With the port closed, the exchange gives NotConnected, reports only the first, empty
    // progress text and writes nothing to the line.
    link.closeSerial();
    EXPECT_EQ(run().error, ExchangeError::NotConnected);
    EXPECT_EQ(progress, QStringList { "" });
    EXPECT_TRUE(pty.drain().isEmpty());
}

TEST_F(RtuTransportTest, ClosingThePortEndsAWaitingRead)
{
    // Closing the port 50 ms in ends the read as Interrupted, long before the total time-out.
    QTimer::singleShot(50, &link, [this] { link.closeSerial(); });
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(run().error, ExchangeError::Interrupted);
    EXPECT_LT(timer.elapsed(), kFastRtu.readTotalFor(95));
}

TEST_F(RtuTransportTest, RealIntervalTimeoutIsOneSecond)
{
    // Standard time-outs again; 990 and 1900 ms bracket the one-second interval that ends this
    // four-byte reply.
    setTimeouts(kStandardSerialTimeouts);
    pty.respond([&](const QByteArray&) { pty.send(Raw("01 04 5A AA")); });
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(run().error, ExchangeError::CrcError);
    EXPECT_GE(timer.elapsed(), 990);
    EXPECT_LT(timer.elapsed(), 1900);
}

TEST_F(RtuTransportTest, FramesThePduAndHandsBackTheReplyPdu)
{
    // Address 7 gives an 8-byte request, made of the address, 5 PDU bytes and the CRC, and the
    // reply is sent at that count. 4 is the expected reply PDU length.
    link.setSerialAddress(0x07);
    QByteArray seen;
    pty.respond([&](const QByteArray& bytes) {
        seen += bytes;
        if (seen.size() == 8) pty.send(withRtuCrc("07 03 02 12 34"));
    });
    ASSERT_EQ(run("03 00 00 00 01", 4).error, ExchangeError::None);
    EXPECT_EQ(HexOf(seen), HexOf(withRtuCrc("07 03 00 00 00 01")));
    EXPECT_EQ(HexOf(replyPdu()), "03 02 12 34");

    struct Case {
        const char* name;
        QByteArray reply;
        ExchangeError expected;
    };
    // A bad CRC gives CrcError, but a valid frame from another address counts as no answer at all.
    const Case cases[] = {
        { "damaged frame", Raw("07 03 02 12 34 00 00"), ExchangeError::CrcError },
        { "silence", QByteArray(), ExchangeError::NoAnswer },
        // Another device on the bus answered in its place.
        { "another address", withRtuCrc("08 03 02 12 34"), ExchangeError::NoAnswer },
    };
    for (const Case& c : cases) {
        // The responder is replaced for each case. Capturing c by reference holds because each run
        // finishes inside its own iteration.
        pty.respond([&](const QByteArray&) {
            if (!c.reply.isEmpty()) pty.send(c.reply);
        });
        EXPECT_EQ(run("03 00 00 00 01", 4).error, c.expected) << c.name;
    }
}

} // namespace
