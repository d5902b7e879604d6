// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/AwaitTask.h"
#include "common/Hex.h"
#include "common/ScriptedTcpServer.h"
#include "instrument/OperatorTexts.h"
#include "link/LinkSession.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>

// Modbus TCP through the link session against a server whose replies the test
// writes: the header, the transaction identifiers, replies in pieces, late,
// refused or never coming, and the connection dropping.

namespace {

const QByteArray kCurrentDataPdu = Raw("04 10 00 00 2D");

QByteArray registerReplyPdu(int registers)
{
    QByteArray pdu = Raw("04");
    pdu.append(static_cast<char>(registers * 2));
    for (int i = 0; i < registers * 2; ++i)
        pdu.append(static_cast<char>(i));
    return pdu;
}

class ModbusTcpSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QObject::connect(&link, &LinkSession::progress, [this](const LinkProgress& step) {
            if (step.step != LinkProgress::Step::BytesArrived) progress << LinkProgressText(step);
        });
        link.connectTcp(QStringLiteral("127.0.0.1"), server.port());
        ASSERT_EQ(Await(link.connection()), std::nullopt);
    }

    int run(const QByteArray& pdu = kCurrentDataPdu)
    {
        progress.clear();
        LinkTiming timing = link.timing();
        timing.tcpReplyTimeoutMs = timeoutMs;
        link.setTiming(timing);
        last = Await(link.exchange(
            std::span(reinterpret_cast<const std::uint8_t*>(pdu.constData()), static_cast<std::size_t>(pdu.size())),
            92));
        return last.ok() ? 0 : -1;
    }

    QByteArray replyPdu() const { return Raw({ last.pdu.begin(), last.pdu.end() }); }

    ScriptedTcpServer server;
    LinkSession link;
    int timeoutMs = 300;
    QStringList progress;
    ExchangeResult last;
};

TEST_F(ModbusTcpSessionTest, FirstRequestOfAConnectionAndAnEchoedReply)
{
    server.setHandler(
        [](QTcpSocket& client, const QByteArray& request) { client.write(TcpReplyTo(request, registerReplyPdu(45))); });
    ASSERT_EQ(run(), 0);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(HexOf(server.requests().first()), "01 00 00 00 00 06 FF 04 10 00 00 2D");
    EXPECT_EQ(last.pdu.size(), 92u);
    EXPECT_EQ(replyPdu(), registerReplyPdu(45));
    EXPECT_TRUE(progress.isEmpty());
}

TEST_F(ModbusTcpSessionTest, TheIdentifierCountsUpLowByteFirstAndStartsAgainOnANewConnection)
{
    server.setHandler([](QTcpSocket& client, const QByteArray& request) {
        client.write(TcpReplyTo(request, Raw("10 00 08 00 07")));
    });
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(run(), 0);
    EXPECT_EQ(HexOf(server.requests().at(254).left(2)), "FF 00");
    EXPECT_EQ(HexOf(server.requests().last().left(2)), "00 01");

    link.connectTcp(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_EQ(Await(link.connection()), std::nullopt);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(HexOf(server.requests().last().left(2)), "01 00");
}

TEST_F(ModbusTcpSessionTest, RefusedHeadersShowTheirMessageAndClearTheLength)
{
    struct Case {
        std::function<QByteArray(const QByteArray&)> reply;
        const char* message;
    };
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
    for (const Case& c : cases) {
        server.setHandler([&c](QTcpSocket& client, const QByteArray& request) { client.write(c.reply(request)); });
        EXPECT_EQ(run(), -1) << c.message;
        EXPECT_EQ(progress, QStringList { QString::fromUtf8(c.message) });
        EXPECT_TRUE(last.pdu.empty()) << c.message;
    }
}

TEST_F(ModbusTcpSessionTest, ReplySplitIntoTwoSegmentsIsCollected)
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

TEST_F(ModbusTcpSessionTest, SilentServerFailsAfterTheTimeoutWithoutText)
{
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(run(), -1);
    EXPECT_GE(timer.elapsed(), timeoutMs - 5);
    EXPECT_LT(timer.elapsed(), timeoutMs + 1000);
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_EQ(last.error, ExchangeError::Timeout);
}

TEST_F(ModbusTcpSessionTest, ALateReplyIsNeverTakenForTheNextOne)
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

// A reply cut by the time-out: its head came before, its tail comes while the
// next request waits. The tail is known by the head's length field and never
// joined to the next reply.
TEST_F(ModbusTcpSessionTest, TheTailOfAnAbandonedReplyIsNeverSplicedOntoTheNextOne)
{
    int seen = 0;
    server.setHandler([&](QTcpSocket& client, const QByteArray& request) {
        const int number = ++seen;
        const QByteArray answer = TcpReplyTo(request, registerReplyPdu(number == 1 ? 45 : 44));
        if (number == 1) {
            client.write(answer.left(20));
            client.flush();
            QTimer::singleShot(timeoutMs + 60, &client, [&client, answer] { client.write(answer.mid(20)); });
        } else {
            QTimer::singleShot(120, &client, [&client, answer] { client.write(answer); });
        }
    });
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(last.error, ExchangeError::WrongLength); // a reply cut short
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(replyPdu(), registerReplyPdu(44));
}

// A server that answers the retry before it finishes the reply it cut short
// (the head of the first, all of the second, then the rest of the first): no
// reply may be made of the two. After a time-out with part of a frame in, the
// link opens the connection anew before the next attempt, so the rest of the
// first reply can never meet the second.
TEST_F(ModbusTcpSessionTest, ARetryAnsweredBeforeTheCutReplyEndsGoesOverANewConnection)
{
    int seen = 0;
    QByteArray heldTail;
    QPointer<QTcpSocket> firstClient;
    server.setHandler([&](QTcpSocket& client, const QByteArray& request) {
        const int number = ++seen;
        const QByteArray answer = TcpReplyTo(request, registerReplyPdu(number == 1 ? 45 : 44));
        if (number == 1) {
            firstClient = &client;
            client.write(answer.left(20));
            client.flush();
            heldTail = answer.mid(20);
            return;
        }
        client.write(answer);
        client.flush();
        if (firstClient) firstClient->write(heldTail); // the rest of the first, after the second
    });
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(last.error, ExchangeError::WrongLength); // a reply cut short
    EXPECT_EQ(server.connections(), 1);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(replyPdu(), registerReplyPdu(44));
    EXPECT_EQ(server.connections(), 2) << "the attempt after the cut reply went over a new connection";
    // A silent time-out keeps the connection.
    server.setHandler({});
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(last.error, ExchangeError::Timeout);
    server.setHandler([](QTcpSocket& client, const QByteArray& request) {
        client.write(TcpReplyTo(request, registerReplyPdu(45)));
    });
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(server.connections(), 2);
}

// The reply to an attempt refused for a wrong identifier comes during the next
// attempt: it is late, not wrong, and the next attempt takes its own.
TEST_F(ModbusTcpSessionTest, TheRealReplyToARefusedAttemptIsDroppedAsLate)
{
    int seen = 0;
    server.setHandler([&](QTcpSocket& client, const QByteArray& request) {
        const QByteArray answer = TcpReplyTo(request, Raw("10 00 08 00 07"));
        if (++seen == 1) {
            QByteArray stray = answer;
            stray[0] = static_cast<char>(stray[0] + 9); // an identifier never sent
            client.write(stray);
            QTimer::singleShot(60, &client, [&client, answer] { client.write(answer); });
        } else {
            QTimer::singleShot(150, &client, [&client, answer] { client.write(answer); });
        }
    });
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(last.error, ExchangeError::WrongTransactionId);
    ASSERT_EQ(run(), 0) << qPrintable(progress.join(", "));
    EXPECT_TRUE(progress.isEmpty());
}

TEST_F(ModbusTcpSessionTest, ADroppedConnectionEndsTheWait)
{
    server.setHandler([](QTcpSocket& client, const QByteArray&) {
        QTimer::singleShot(30, &client, [&client] { client.disconnectFromHost(); });
    });
    QElapsedTimer timer;
    timer.start();
    timeoutMs = 3000;
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(last.error, ExchangeError::LineLost);
    EXPECT_FALSE(link.tcpConnected());
    EXPECT_LT(timer.elapsed(), 2000);
}

TEST_F(ModbusTcpSessionTest, RealTimeoutIsThreeSecondsAndTheWindowKeepsRunning)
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

TEST_F(ModbusTcpSessionTest, ALateReplyArrivingDuringTheNextWaitIsDroppedAndTheRightOneTaken)
{
    // A slow gateway: the first reply comes while the second request waits,
    // the second reply 150 ms after it.
    int seen = 0;
    server.setHandler([&](QTcpSocket& client, const QByteArray& request) {
        const QByteArray answer = TcpReplyTo(request, Raw("10 00 08 00 07"));
        const int delay = ++seen == 1 ? timeoutMs + 100 : 250;
        QTimer::singleShot(delay, &client, [&client, answer] { client.write(answer); });
    });
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(last.error, ExchangeError::Timeout);
    ASSERT_EQ(run(), 0);
    EXPECT_EQ(replyPdu(), Raw("10 00 08 00 07"));
    EXPECT_TRUE(progress.isEmpty());
    ASSERT_EQ(server.requests().size(), 2);
}

TEST_F(ModbusTcpSessionTest, AnIdentifierNeverSentIsRefusedAtOnce)
{
    server.setHandler([&](QTcpSocket& client, const QByteArray& request) {
        QByteArray reply = TcpReplyTo(request, Raw("10 00 08 00 07"));
        reply[0] = static_cast<char>(reply[0] + 5);
        client.write(reply);
    });
    timeoutMs = 3000;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(last.error, ExchangeError::WrongTransactionId);
    EXPECT_LT(timer.elapsed(), 1500);
}

TEST_F(ModbusTcpSessionTest, ALengthFieldBeyondAModbusPduIsRefused)
{
    server.setHandler([&](QTcpSocket& client, const QByteArray& request) {
        // 255 bytes behind the length field: more than unit identifier and PDU can be.
        QByteArray reply = request.left(4) + Raw("00 FF FF 03 FC") + QByteArray(252, '\x01');
        client.write(reply);
    });
    EXPECT_EQ(run(), -1);
    EXPECT_EQ(last.error, ExchangeError::WrongLength);
    EXPECT_EQ(progress, QStringList { QStringLiteral("Неправильная длина пакета!") });
}

TEST(TcpExchange, TheSerialAddressPlaysNoPartAndTheReplyPduComesBack)
{
    ScriptedTcpServer server(
        [](QTcpSocket& client, const QByteArray& request) { client.write(TcpReplyTo(request, Raw("03 02 12 34"))); });
    LinkSession link;
    link.setSerialAddress(0x55);
    link.connectTcp(QStringLiteral("127.0.0.1"), server.port());
    ASSERT_EQ(Await(link.connection()), std::nullopt);

    const std::vector<std::uint8_t> request = Bytes("03 00 00 00 01");
    const ExchangeResult result = Await(link.exchange(request, 4));
    ASSERT_EQ(result.error, ExchangeError::None);
    EXPECT_EQ(HexOf(server.requests().first()), "01 00 00 00 00 06 FF 03 00 00 00 01");
    EXPECT_EQ(HexOf(Raw({ result.pdu.begin(), result.pdu.end() })), "03 02 12 34");
}

} // namespace
