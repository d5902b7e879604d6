/*
 * These tests run TcpTransactionRunner against a loopback ScriptedTcpServer whose handler decides,
 * request by request, what to write back: an echo, a corrupted header, split segments, a late
 * reply, silence or a disconnect. The fixture connects in SetUp. The runner holds references to
 * the fixture's identifier, ready flag and timeout, and to a callback that gathers progress
 * messages, so a test can change those fields between runs. run() returns 0 on success and -1 on
 * failure. The last test wraps the runner in TcpExchange, which takes the PDU from a frame buffer
 * that starts with an address byte.
 */
#include "link/TcpTransaction.h"
#include "common/Hex.h"
#include "common/ScriptedTcpServer.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>

namespace {

// Function 04, start 0x0000, count 0x002D = 45 registers.
const QByteArray kCurrentDataPdu = Raw("04 10 00 00 2D");

// Builds a function-04 reply: a byte count of registers * 2, then counting bytes. For 45 registers
// the count is 90 and the PDU is 92 bytes, which is the length the first test expects.
QByteArray registerReplyPdu(int registers)
{
    QByteArray pdu = Raw("04");
    pdu.append(static_cast<char>(registers * 2));
    for (int i = 0; i < registers * 2; ++i)
        pdu.append(static_cast<char>(i));
    return pdu;
}

// The runner is declared after the members it is constructed from, so they exist before it takes
// them.
class TcpTransactionTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(ConnectTo(socket, server.port())); }

    // Progress is cleared before every run, so a test sees only the messages of its last run.
    int run(const QByteArray& pdu = kCurrentDataPdu)
    {
        progress.clear();
        return runner.run(
            std::span(reinterpret_cast<const std::uint8_t*>(pdu.constData()), static_cast<std::size_t>(pdu.size())),
            reply, replyLength);
    }

    QByteArray replyPdu() const { return QByteArray(reinterpret_cast<const char*>(reply.data()), replyLength); }

    ScriptedTcpServer server;
    QTcpSocket socket;
    std::uint16_t transactionId = 0;
    bool replyReady = false;
    int timeoutMs = 300;
    QStringList progress;
    TcpTransactionRunner runner { socket, transactionId, replyReady, timeoutMs,
        [this](const QString& text) { progress << text; } };
    std::array<std::uint8_t, 256> reply {};
    // -7 is a value run never produces, so a test can tell whether run wrote the length at all.
    std::int32_t replyLength = -7;
};

// With transactionId 0 the first request carries identifier 1, so the identifier is advanced
// before it is sent.
TEST_F(TcpTransactionTest, FirstRequestOfAConnectionAndAnEchoedReply)
{
    server.setHandler(
        [](QTcpSocket& client, const QByteArray& request) { client.write(TcpReplyTo(request, registerReplyPdu(45))); });
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(HexOf(server.requests().first()), "01 00 00 00 00 06 FF 04 10 00 00 2D");
    EXPECT_EQ(replyLength, 92);
    EXPECT_EQ(replyPdu(), registerReplyPdu(45));
    EXPECT_TRUE(progress.isEmpty());
}

// 255 advances to 256, sent as "00 01"; 65535 wraps to 0, sent as "00 00".
TEST_F(TcpTransactionTest, TheIdentifierCountsUpAndWrapsLowByteFirst)
{
    server.setHandler([](QTcpSocket& client, const QByteArray& request) {
        client.write(TcpReplyTo(request, Raw("10 00 08 00 07")));
    });
    transactionId = 255;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(HexOf(server.requests().last().left(2)), "00 01");
    transactionId = 65535;
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(HexOf(server.requests().last().left(2)), "00 00");
}

TEST_F(TcpTransactionTest, RefusedHeadersShowTheirMessageAndClearTheLength)
{
    struct Case {
        std::function<QByteArray(const QByteArray&)> reply;
        const char* message;
    };
    // Each case corrupts one field of a correct reply: byte 6 is the unit, byte 0 the identifier's
    // low byte, byte 3 the protocol's low byte and byte 5 the length's low byte. The last two
    // cases claim a length of 0 and of 0x0300 = 768.
    const Case cases[] = {
        { [](const QByteArray& rq) {
             QByteArray r = TcpReplyTo(rq, Raw("10 00 08 00 07"));
             r[6] = 1;
             return r;
         },
            "Неправильный идентификатор устройства!" },
        { [](const QByteArray& rq) {
             QByteArray r = TcpReplyTo(rq, Raw("10 00 08 00 07"));
             r[0] = r[0] + 1;
             return r;
         },
            "Неправильный идентификатор пакета!" },
        { [](const QByteArray& rq) {
             QByteArray r = TcpReplyTo(rq, Raw("10 00 08 00 07"));
             r[3] = 1;
             return r;
         },
            "Неправильный идентификатор протокола!" },
        // The length field says 7 but 12 bytes come in all.
        { [](const QByteArray& rq) {
             QByteArray r = TcpReplyTo(rq, Raw("10 00 08 00 07"));
             r[5] = 7;
             return r;
         },
            "Неправильная длина пакета!" },
        { [](const QByteArray& rq) { return rq.left(4) + Raw("00 00 FF"); }, "Неправильная длина пакета!" },
        { [](const QByteArray& rq) { return rq.left(4) + Raw("03 00 FF") + QByteArray(800, '\0'); },
            "Неправильная длина пакета!" },
    };
    // replyLength is reset for each case so that a 0 afterwards shows the refusal cleared it.
    for (const Case& c : cases) {
        server.setHandler([&c](QTcpSocket& client, const QByteArray& request) { client.write(c.reply(request)); });
        replyLength = -7;
        EXPECT_EQ(run(), -1) << c.message;
        EXPECT_EQ(progress, QStringList { QString::fromUtf8(c.message) });
        EXPECT_EQ(replyLength, 0) << c.message;
    }
}

// The 99-byte reply arrives as 20 bytes and then, 50 ms later, 79 more, so the runner must gather
// across segments.
TEST_F(TcpTransactionTest, ReplySplitIntoTwoSegmentsIsCollected)
{
    server.setHandler([](QTcpSocket& client, const QByteArray& request) {
        const QByteArray full = TcpReplyTo(request, registerReplyPdu(45));
        client.write(full.left(20));
        client.flush();
        QTimer::singleShot(50, &client, [&client, full] { client.write(full.mid(20)); });
    });
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(replyPdu(), registerReplyPdu(45));
}

// No handler is set, so nothing is answered: the run fails on the timeout, shows no text and
// leaves replyLength untouched.
TEST_F(TcpTransactionTest, SilentServerFailsAfterTheTimeoutWithoutText)
{
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(run(), -1);
    EXPECT_GE(timer.elapsed(), timeoutMs - 5);
    EXPECT_LT(timer.elapsed(), timeoutMs + 1000);
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_EQ(replyLength, -7);
}

// The first reply comes 100 ms after the run gave up, and qWait lets it reach the socket. The
// second run must skip it by its identifier and take only the reply that echoes its own.
TEST_F(TcpTransactionTest, ALateReplyIsNeverTakenForTheNextOne)
{
    int seen = 0;
    server.setHandler([&](QTcpSocket& client, const QByteArray& request) {
        const QByteArray answer = TcpReplyTo(request, Raw("10 00 08 00 07"));
        if (++seen == 1)
            QTimer::singleShot(timeoutMs + 100, &client, [&client, answer] { client.write(answer); });
        else
            client.write(answer);
    });
    EXPECT_EQ(run(), -1);
    QTest::qWait(timeoutMs); // the late reply is on the socket now
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(replyPdu(), Raw("10 00 08 00 07"));
}

// The server drops the connection 30 ms after the request, so the run ends long before the 3000 ms
// timeout and reports the interruption.
TEST_F(TcpTransactionTest, ADroppedConnectionEndsTheWait)
{
    server.setHandler([](QTcpSocket& client, const QByteArray&) {
        QTimer::singleShot(30, &client, [&client] { client.disconnectFromHost(); });
    });
    QElapsedTimer timer;
    timer.start();
    timeoutMs = 3000;
    EXPECT_EQ(run(), -1);
    EXPECT_TRUE(runner.interrupted());
    EXPECT_LT(timer.elapsed(), 2000);
}

// A 50 ms ticker can fire 60 times in 3000 ms; requiring 40 shows the event loop keeps running
// during the wait.
TEST_F(TcpTransactionTest, RealTimeoutIsThreeSecondsAndTheWindowKeepsRunning)
{
    timeoutMs = 3000;
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(run(), -1);
    EXPECT_GE(timer.elapsed(), 2995);
    EXPECT_LT(timer.elapsed(), 3800);
    EXPECT_GE(ticks, 40);
}

// Only the five PDU bytes after tx[0] go out behind the TCP header, txLength ends at 5, and the
// result carries the reply PDU without its header.
TEST(TcpExchange, TakesThePduFromTheFrameBufferAndReturnsTheReplyPdu)
{
    ScriptedTcpServer server(
        [](QTcpSocket& client, const QByteArray& request) { client.write(TcpReplyTo(request, Raw("03 02 12 34"))); });
    QTcpSocket socket;
    ASSERT_TRUE(ConnectTo(socket, server.port()));
    std::uint16_t id = 0;
    bool ready = false;
    int timeout = 300;
    TcpTransactionRunner runner(socket, id, ready, timeout, [](const QString&) {});
    std::array<std::uint8_t, 256> tx {};
    std::array<std::uint8_t, 256> rx {};
    std::int32_t txLength = 0;
    std::int32_t rxLength = 0;
    TcpExchange exchange(runner, { tx, rx, txLength, rxLength });
    tx[0] = 0x55; // the serial address byte plays no part over TCP
    const auto pdu = Bytes("03 00 00 00 01");
    std::copy(pdu.begin(), pdu.end(), tx.begin() + 1);

    const ExchangeResult result = exchange.exchange(5, 7);
    ASSERT_EQ(result.outcome, ExchangeOutcome::Ok);
    EXPECT_EQ(HexOf(server.requests().first()), "01 00 00 00 00 06 FF 03 00 00 00 01");
    EXPECT_EQ(txLength, 5);
    EXPECT_EQ(HexOf(Raw({ result.pdu.begin(), result.pdu.end() })), "03 02 12 34");
}

} // namespace
