/*
 * Drives SerialTransaction on a SerialLine opened on the slave end of a pseudo-terminal, with each
 * test playing the device at the far end through respond and send. SerialTransaction takes a whole
 * request frame and a reply span, returns how many bytes came in and reports its steps to a
 * callback, so these tests compare raw frames with the CRC included. SetUp opens the line and
 * applies the fast time-outs, against which the timing bounds are checked; one test switches to
 * the standard ones. The last test goes through LinkSession::exchange on the session's own line,
 * which wraps the PDU in address and CRC and hands back the reply PDU.
 */
#include "link/SerialTransaction.h"
#include "app/SerialPortSetup.h"
#include "common/Hex.h"
#include "common/PtyPair.h"
#include "link/Crc16.h"
#include "link/LinkSession.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>

namespace {

// Short time-outs keep the suite fast; one test below runs the real ones.
constexpr SerialTimeouts kFast { 100, 2, 200, 10, 100 };

// Adds two bytes to the frame and fills them with the CRC of the bytes before them.
QByteArray withCrc(const char* hex)
{
    std::vector<std::uint8_t> frame = Bytes(hex);
    const std::size_t length = frame.size();
    frame.resize(length + 2);
    EXPECT_TRUE(AppendCrc16(frame, length));
    return Raw(frame);
}

// Builds a 95-byte whole frame: address, function 04, count 5A, then 90 data bytes written as
// decimal text but read back as hex digits, then the CRC.
QByteArray currentDataReply()
{
    std::string hex = "01 04 5A";
    for (int i = 0; i < 90; ++i)
        hex += " " + std::to_string(10 + i % 80);
    return withCrc(hex.c_str());
}

class SerialTransactionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.isValid());
        // SetUp asserts on isOpen rather than on the result of opening, then applies the fast
        // time-outs to the open line.
        OpenSerialPort(line, pty.slavePath());
        ASSERT_TRUE(line.isOpen());
        SetSerialTimeouts(line, kFast);
    }

    // The reply span is exactly expected bytes long, so nothing lands past it, and the value
    // returned is how many bytes came in. The last argument is a ticket taken from the line's
    // waits.
    int run(const QByteArray& request, int expected)
    {
        progress.clear();
        return SerialTransaction(
            line,
            std::span(
                reinterpret_cast<const std::uint8_t*>(request.constData()), static_cast<std::size_t>(request.size())),
            std::span(reply.data(), static_cast<std::size_t>(expected)),
            [this](const QString& text) { progress << text; }, line.waits().ticket());
    }

    QByteArray replyBytes(int count) const { return QByteArray(reinterpret_cast<const char*>(reply.data()), count); }

    PtyPair pty;
    SerialLine line;
    std::array<std::uint8_t, 256> reply {};
    QStringList progress;
    const QByteArray request = Raw("01 04 10 00 00 2D 34 D7");
};

TEST_F(SerialTransactionTest, SendsTheRequestAndTakesAFullReply)
{
    QByteArray seen;
    pty.respond([&](const QByteArray& bytes) {
        seen += bytes;
        if (seen.size() == request.size()) pty.send(currentDataReply());
    });
    // 95 bytes is the full frame, address and CRC included.
    const int received = run(request, 95);
    EXPECT_EQ(HexOf(seen), HexOf(request));
    ASSERT_EQ(received, 95);
    EXPECT_EQ(replyBytes(95), currentDataReply());
    EXPECT_EQ(progress, (QStringList { "", "Передача запроса", "Ожидание ответа", "Принято 95 байт" }));
}

TEST_F(SerialTransactionTest, ReplyInPiecesIsCollectedUpToTheExpectedLength)
{
    pty.respond([&](const QByteArray&) {
        const QByteArray full = currentDataReply();
        pty.send(full.left(40));
        QTimer::singleShot(30, [this, full] { pty.send(full.mid(40)); });
    });
    EXPECT_EQ(run(request, 95), 95);
    EXPECT_EQ(replyBytes(95), currentDataReply());
}

TEST_F(SerialTransactionTest, ShortReplyEndsOnTheIntervalTimeout)
{
    const QByteArray exception = withCrc("01 84 02");
    pty.respond([&](const QByteArray&) { pty.send(exception); });
    QElapsedTimer timer;
    timer.start();
    // SerialTransaction knows only the expected count, so this 5-byte exception reply is taken
    // only after the interval of quiet.
    EXPECT_EQ(run(request, 95), 5);
    const qint64 elapsed = timer.elapsed();
    EXPECT_GE(elapsed, kFast.readIntervalMs - 5);
    EXPECT_LT(elapsed, kFast.readTotalFor(95));
    EXPECT_EQ(replyBytes(5), exception);
    EXPECT_EQ(progress.last(), "Принято 5 байт");
}

TEST_F(SerialTransactionTest, SilentLineReturnsNothingAfterTheTotalTimeoutAndKeepsTheWindowAlive)
{
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    QElapsedTimer timer;
    timer.start();
    // A silent line gives 0 bytes after the total time-out for 95.
    EXPECT_EQ(run(request, 95), 0);
    EXPECT_GE(timer.elapsed(), kFast.readTotalFor(95) - 5);
    EXPECT_LT(timer.elapsed(), kFast.readTotalFor(95) + 1000);
    EXPECT_GE(ticks, 5); // the event loop ran while the line was silent
    EXPECT_EQ(progress.last(), "Принято 0 байт");
}

TEST_F(SerialTransactionTest, BytesLeftFromAnEarlierRequestAreDiscarded)
{
    pty.send(Raw("01 04 5A AA BB CC")); // the tail of a reply that came too late
    // The stale bytes arrive before the request; afterwards only the fresh reply is in the buffer.
    QTest::qWait(50);
    pty.respond([&](const QByteArray&) { pty.send(withCrc("01 84 02")); });
    ASSERT_EQ(run(request, 95), 5);
    EXPECT_EQ(replyBytes(5), withCrc("01 84 02"));
}

TEST_F(SerialTransactionTest, ClosedPortReturnsAtOnceWithoutTouchingTheLine)
{
    line.close();
    // A closed line returns 0 at once, reports only the first, empty progress text and writes
    // nothing.
    EXPECT_EQ(run(request, 95), 0);
    EXPECT_EQ(progress, QStringList { "" });
    EXPECT_TRUE(pty.drain().isEmpty());
}

TEST_F(SerialTransactionTest, ClosingThePortEndsAWaitingRead)
{
    QTimer::singleShot(50, [this] { line.close(); });
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(run(request, 95), 0);
    // interrupted() tells a close apart from a silent line, since both return 0.
    EXPECT_TRUE(line.interrupted());
    EXPECT_LT(timer.elapsed(), kFast.readTotalFor(95));
}

TEST_F(SerialTransactionTest, RealIntervalTimeoutIsOneSecond)
{
    // With no time-outs given, the standard ones apply; the bounds bracket their one-second
    // interval.
    SetSerialTimeouts(line);
    pty.respond([&](const QByteArray&) { pty.send(withCrc("01 84 02")); });
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(run(request, 95), 5);
    EXPECT_GE(timer.elapsed(), 990);
    EXPECT_LT(timer.elapsed(), 1900);
}

TEST(SerialExchange, FramesThePduAndHandsBackTheReplyPdu)
{
    PtyPair pty;
    LinkSession link;
    // The port is opened on the session's own serial line, and the session is set to serial so
    // that exchange frames the PDU with address and CRC.
    SerialLine& line = link.serialLine();
    OpenSerialPort(line, pty.slavePath());
    ASSERT_TRUE(line.isOpen());
    SetSerialTimeouts(line, kFast);
    link.setKind(LinkKind::Serial);
    link.setSerialAddress(0x07);

    QByteArray seen;
    pty.respond([&](const QByteArray& bytes) {
        seen += bytes;
        if (seen.size() == 8) pty.send(withCrc("07 03 02 12 34"));
    });
    const ExchangeResult result = link.exchange(Bytes("03 00 00 00 01"), 4);
    EXPECT_EQ(HexOf(seen), HexOf(withCrc("07 03 00 00 00 01")));
    // lastRequestFrame keeps the whole frame that went out, matching the bytes the far end saw.
    EXPECT_EQ(HexOf(Raw({ link.lastRequestFrame().begin(), link.lastRequestFrame().end() })), HexOf(seen));
    ASSERT_EQ(result.error, ExchangeError::None);
    EXPECT_EQ(HexOf(Raw({ result.pdu.begin(), result.pdu.end() })), "03 02 12 34");

    struct Case {
        const char* name;
        QByteArray reply;
        ExchangeError expected;
    };
    const Case cases[] = {
        { "damaged frame", Raw("07 03 02 12 34 00 00"), ExchangeError::CrcError },
        { "silence", QByteArray(), ExchangeError::NoAnswer },
        // Another device on the bus answered in its place.
        { "another address", withCrc("08 03 02 12 34"), ExchangeError::NoAnswer },
    };
    for (const Case& c : cases) {
        pty.respond([&](const QByteArray&) {
            if (!c.reply.isEmpty()) pty.send(c.reply);
        });
        EXPECT_EQ(link.exchange(Bytes("03 00 00 00 01"), 4).error, c.expected) << c.name;
    }
}

} // namespace
