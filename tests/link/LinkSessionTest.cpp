// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/LinkSession.h"
#include "app/SerialPortSetup.h"
#include "common/AwaitTask.h"
#include "common/EventWait.h"
#include "common/Hex.h"
#include "common/PtyPair.h"
#include "common/RefusingPort.h"
#include "instrument/OperatorTexts.h"
#include "link/ModemAnswer.h"
#include "link/ReplyCheck.h"
#include "link/RtuFrame.h"
#include "sim/Simulator.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <array>
#include <optional>

// The link session on its own, in a program with no windows at all: connect,
// exchange and disconnect against the simulated instrument over Modbus TCP, a
// pseudo-terminal and the simulated modem, and the failures a user causes.

namespace {

// Short serial time-outs so failed waits end quickly; tests that need the real ones switch to
// kStandardSerialTimeouts.
constexpr SerialTimeouts kFast { 150, 5, 300, 10, 100 };

std::array<std::uint8_t, 5> currentDataRequest()
{
    std::array<std::uint8_t, 5> pdu {};
    // Read input registers from 0x1000, 45 of them: function code, address and count make the five
    // PDU bytes.
    BuildReadRegisters(pdu, Modbus::ReadInputRegisters, 0x1000, 45);
    return pdu;
}

ExchangeError exchangeError(Exchange& exchange)
{
    const auto request = currentDataRequest();
    // 92 is the expected reply PDU: function code, byte count and 45 registers of 2 bytes.
    return Await(exchange.exchange(request, 92)).error;
}

// Reads the serial number (bytes 58..59 of the current-data block) through the link.
Task<std::optional<int>> serialNumberOf(Exchange& exchange)
{
    const auto request = currentDataRequest();
    const ExchangeResult result = co_await exchange.exchange(request, 92);
    if (!result.ok()) co_return std::nullopt;
    // 90 data bytes, the 45 registers without function code and byte count.
    std::array<std::uint8_t, 90> data {};
    const ReplyVerdict verdict = CheckReply(result.pdu, data);
    // An exception reply from the meter gives no number.
    if (verdict.refused()) co_return std::nullopt;
    // The register is big-endian; the simulator's serial number is 1234, as the tests expect.
    co_return data[58] << 8 | data[59];
}

std::optional<int> readSerialNumber(Exchange& exchange)
{
    return Await(serialNumberOf(exchange));
}

// User plus system CPU time of the whole process, so it counts what the event loop burns while a
// test waits.
double processCpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Keeps direction, link, bytes and time of each frame in the order observers are told.
class RecordingObserver : public FrameObserver {
public:
    void frameSeen(const FrameRecord& frame) override
    {
        seen.push_back(
            { frame.direction, frame.link, Raw({ frame.bytes.begin(), frame.bytes.end() }), frame.msecsSinceEpoch });
    }
    struct Seen {
        FrameDirection direction;
        LinkKind link;
        QByteArray bytes;
        qint64 time;
    };
    std::vector<Seen> seen;
};

class LinkSessionTest : public ::testing::Test {
protected:
    // Every session test starts with fast serial time-outs, a short hang-up pause and a short
    // modem guard time so modem steps finish quickly.
    void SetUp() override
    {
        LinkTiming timing;
        timing.serial = kFast;
        timing.modemHangupPauseMs = 120;
        link.setTiming(timing);
        simulator.modemSettings().guardTimeMs = 60;
    }
    // Stops the simulator's servers even when a test ended early on a failed assertion.
    void TearDown() override { simulator.stop(); }

    void openSerial(const QString& path)
    {
        ASSERT_EQ(OpenSerialPort(link, path), std::nullopt);
        ASSERT_TRUE(link.serialOpen());
        // Address 1 matches the address the simulator serves in startRtuOnPty(1, ...).
        link.setSerialAddress(1);
    }
    void setSerialTimeouts(const SerialTimeouts& timeouts)
    {
        // Starts from the current timing so only the serial time-outs change.
        LinkTiming timing = link.timing();
        timing.serial = timeouts;
        link.setTiming(timing);
    }

    sim::Simulator simulator;
    LinkSession link;
};

TEST_F(LinkSessionTest, ConnectsExchangesAndDisconnectsOverModbusTcp)
{
    const quint16 port = simulator.startTcp();
    // A port of 0 means the simulator could not listen.
    ASSERT_NE(port, 0);
    // The spy exists before connectTcp so an early connected signal is not missed.
    QSignalSpy connected(&link, &LinkSession::connected);
    link.connectTcp(QStringLiteral("127.0.0.1"), port);
    ASSERT_TRUE(connected.wait(2000));
    EXPECT_EQ(link.kind(), LinkKind::Tcp);
    EXPECT_EQ(readSerialNumber(link), 1234);

    link.closeTcp();
    EXPECT_FALSE(link.tcpConnected());
    // With the socket closed the exchange is refused at once as NotConnected.
    EXPECT_EQ(exchangeError(link), ExchangeError::NotConnected);
}

TEST_F(LinkSessionTest, ConnectsExchangesAndDisconnectsOverAPseudoTerminal)
{
    // false leaves out the modem dialogue that the dial test turns on with true.
    const QString path = simulator.startRtuOnPty(1, false);
    ASSERT_FALSE(path.isEmpty());
    openSerial(path);
    EXPECT_EQ(readSerialNumber(link), 1234);
    link.closeSerial();
    EXPECT_EQ(exchangeError(link), ExchangeError::NotConnected);
}

TEST_F(LinkSessionTest, DialsExchangesAndHangsUpThroughTheModem)
{
    const QString path = simulator.startRtuOnPty(1, true);
    ASSERT_FALSE(path.isEmpty());
    openSerial(path);
    const DialResult dial = Await(link.dialModem(QByteArrayLiteral("ATD84951234567\r")));
    ASSERT_EQ(dial.end, DialEnd::Answered);
    // The modem's answer text must read as a connection; it is printed when it does not.
    EXPECT_TRUE(JudgeModemAnswer(dial.answer).connected) << dial.answer.toStdString();
    EXPECT_EQ(readSerialNumber(link), 1234);

    std::vector<ModemHangUpStep> steps;
    Await(link.hangUpModem([&](ModemHangUpStep step) { steps.push_back(step); }));
    // Hanging up reports command mode first, then the disconnect.
    EXPECT_EQ(steps, (std::vector { ModemHangUpStep::CommandMode, ModemHangUpStep::Disconnected }));
    link.closeSerial();
}

TEST_F(LinkSessionTest, FramesSentAndReceivedReachTheObservers)
{
    const quint16 port = simulator.startTcp();
    link.connectTcp(QStringLiteral("127.0.0.1"), port);
    // An empty optional from connection() means the connection succeeded.
    ASSERT_EQ(Await(link.connection()), std::nullopt);
    RecordingObserver observer;
    link.attachObserver(&observer);
    // Frame times are wall-clock milliseconds since the epoch.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    ASSERT_TRUE(readSerialNumber(link).has_value());
    ASSERT_EQ(observer.seen.size(), 2u);
    EXPECT_EQ(observer.seen[0].direction, FrameDirection::Sent);
    EXPECT_EQ(observer.seen[0].link, LinkKind::Tcp);
    // Header: transaction identifier 01 00, protocol 0, length 6 (unit byte plus five PDU bytes),
    // unit FF, then the PDU.
    EXPECT_EQ(HexOf(observer.seen[0].bytes), "01 00 00 00 00 06 FF 04 10 00 00 2D");
    EXPECT_EQ(observer.seen[1].direction, FrameDirection::Received);
    // 7 header bytes plus the 92-byte reply PDU.
    EXPECT_EQ(observer.seen[1].bytes.size(), 7 + 92);
    EXPECT_GE(observer.seen[0].time, before);
    EXPECT_GE(observer.seen[1].time, observer.seen[0].time);

    link.detachObserver(&observer);
    ASSERT_TRUE(readSerialNumber(link).has_value());
    // After detaching, the second exchange adds no records.
    EXPECT_EQ(observer.seen.size(), 2u);
}

TEST_F(LinkSessionTest, SerialFramesReachTheObserversToo)
{
    const QString path = simulator.startRtuOnPty(1, false);
    openSerial(path);
    RecordingObserver observer;
    link.attachObserver(&observer);
    ASSERT_TRUE(readSerialNumber(link).has_value());
    ASSERT_EQ(observer.seen.size(), 2u);
    // RTU frame: address 01, the PDU and the CRC 34 D7 that Crc16Test also expects for this
    // request.
    EXPECT_EQ(HexOf(observer.seen[0].bytes), "01 04 10 00 00 2D 34 D7");
    EXPECT_EQ(observer.seen[0].link, LinkKind::Serial);
    // 95 = address byte + 92-byte PDU + 2 CRC bytes.
    EXPECT_EQ(observer.seen[1].bytes.size(), 95);
}

TEST_F(LinkSessionTest, ASecondExchangeFromATimerIsRefusedAsBusy)
{
    const QString path = simulator.startRtuOnPty(1, false);
    openSerial(path);
    // The 100 ms reply delay keeps the first exchange running when the timer fires at 30 ms.
    simulator.faults().replyDelayMs = 100;
    std::optional<ExchangeError> second;
    const auto request = currentDataRequest();
    QTimer::singleShot(30, &link,
        [&] { Start(link.exchange(request, 92), [&](const ExchangeResult& result) { second = result.error; }); });
    EXPECT_EQ(readSerialNumber(link), 1234); // the first one's reply is whole, nothing spliced in
    EXPECT_EQ(second, ExchangeError::Busy);
}

// A disconnect that comes while a progress text is shown, between the waits of
// one exchange, ends it as interrupted, never as "no answer".
TEST_F(LinkSessionTest, AnAbortBetweenTheWaitsOfAnExchangeEndsItAsInterrupted)
{
    const QString path = simulator.startRtuOnPty(1, false);
    openSerial(path);
    for (const char* when : { "Передача запроса", "Ожидание ответа" }) {
        // The connection is kept so it can be removed before the follow-up read, which would
        // otherwise be aborted too.
        const QMetaObject::Connection aborting
            = QObject::connect(&link, &LinkSession::progress, [&](const LinkProgress& progress) {
                  // The abort happens inside the progress signal, between one wait and the next.
                  if (LinkProgressText(progress) == QString::fromUtf8(when)) link.abort();
              });
        EXPECT_EQ(exchangeError(link), ExchangeError::Interrupted) << when;
        QObject::disconnect(aborting);
        EXPECT_EQ(readSerialNumber(link), 1234) << "the link stays usable after " << when;
    }
}

TEST_F(LinkSessionTest, TheSerialPeerVanishingClosesTheLineAtOnceAndCostsNoCpu)
{
    const QString path = simulator.startRtuOnPty(1, false);
    openSerial(path);
    setSerialTimeouts(kStandardSerialTimeouts); // the real ones: a wait would be long
    ASSERT_TRUE(readSerialNumber(link).has_value());
    QSignalSpy lost(&link, &LinkSession::linkLost);

    // The 500 ms reply delay means the stop at 50 ms lands while the reply is awaited.
    simulator.faults().replyDelayMs = 500;
    QTimer::singleShot(50, &simulator, [&] { simulator.stop(); });
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(exchangeError(link), ExchangeError::LineLost);
    // Under a second: the loss comes from the line itself, not from the long real time-out.
    EXPECT_LT(timer.elapsed(), 1000);
    ASSERT_EQ(lost.count(), 1);
    EXPECT_EQ(lost.first().at(0).value<LinkKind>(), LinkKind::Serial);
    EXPECT_FALSE(link.serialOpen());

    // An idle second with the peer gone: no spinning on the dead device.
    const double cpuBefore = processCpuSeconds();
    QTest::qWait(1000);
    // Less than 0.1 s of CPU in an idle second.
    EXPECT_LT(processCpuSeconds() - cpuBefore, 0.1);
    EXPECT_EQ(lost.count(), 1);
    // Exchanges after the loss keep reporting LineLost.
    EXPECT_EQ(exchangeError(link), ExchangeError::LineLost);
}

TEST_F(LinkSessionTest, ADialEndsWhenTheLineGoesAway)
{
    // Held in an optional so the pseudo-terminal pair can be destroyed mid-test by reset().
    std::optional<PtyPair> pty;
    pty.emplace();
    openSerial(pty->slavePath());
    setSerialTimeouts(kStandardSerialTimeouts);
    QTimer::singleShot(50, &link, [&] { pty.reset(); }); // the far end of the line goes away
    QTimer::singleShot(3000, &link, [&] { link.abort(); }); // a dial that never notices would end here
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = processCpuSeconds();
    const DialResult dial = Await(link.dialModem(QByteArrayLiteral("ATD123\r")));
    EXPECT_EQ(dial.end, DialEnd::LineLost);
    // The dial ends on the line loss, well before the 3 s abort.
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_LT(processCpuSeconds() - cpuBefore, 0.2);
}

TEST_F(LinkSessionTest, TheTcpPeerVanishingIsReportedOnce)
{
    const quint16 port = simulator.startTcp();
    link.connectTcp(QStringLiteral("127.0.0.1"), port);
    ASSERT_EQ(Await(link.connection()), std::nullopt);
    QSignalSpy lost(&link, &LinkSession::linkLost);
    simulator.faults().replyDelayMs = 500;
    QTimer::singleShot(50, &simulator, [&] { simulator.stop(); });
    EXPECT_EQ(exchangeError(link), ExchangeError::LineLost);
    // A short wait lets a duplicate linkLost signal arrive before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(lost.count(), 1);
    EXPECT_FALSE(link.tcpConnected());
}

// A meter that does not answer: the exchange waits out its time-out on timers
// and the socket's and port's signals, so the waiting second costs nothing.
TEST_F(LinkSessionTest, AnIdleSecondWithAnExchangeWaitingCostsNoCpu)
{
    // Every request is dropped, so neither exchange ever gets a reply.
    simulator.faults().dropEvery = 1;
    const quint16 port = simulator.startTcp();
    const QString path = simulator.startRtuOnPty(1, false);
    LinkTiming timing; // the real time-outs: 3 s over TCP, 11 s for this reply on the line
    link.setTiming(timing);
    // A second session holds the serial line while link holds TCP, so both waits run at once.
    LinkSession serial;
    serial.setTiming(timing);
    ASSERT_EQ(OpenSerialPort(serial, path), std::nullopt);
    serial.setSerialAddress(1);
    link.connectTcp(QStringLiteral("127.0.0.1"), port);
    ASSERT_EQ(Await(link.connection()), std::nullopt);

    std::vector<ExchangeError> ended;
    const auto request = currentDataRequest();
    for (LinkSession* session : { &link, &serial })
        Start(session->exchange(request, 92), [&](const ExchangeResult& result) { ended.push_back(result.error); });
    QTest::qWait(100); // both requests are out
    const double cpuBefore = processCpuSeconds();
    QTest::qWait(1000);
    // Under 0.05 s of CPU for a second with two exchanges waiting.
    EXPECT_LT(processCpuSeconds() - cpuBefore, 0.05);
    EXPECT_TRUE(ended.empty());
    link.abort();
    serial.abort();
    // The aborts return before either exchange goes on; both end at the next turn of the loop.
    EXPECT_TRUE(ended.empty());
    // RunEventsUntil turns the loop until both callbacks have run.
    ASSERT_TRUE(RunEventsUntil([&] { return ended.size() == 2; }));
    EXPECT_EQ(ended, (std::vector { ExchangeError::Interrupted, ExchangeError::Interrupted }));
}

TEST_F(LinkSessionTest, AConnectionToAClosedPortFails)
{
    // RefusingPort holds a port on which connections are refused.
    const RefusingPort closed;
    QSignalSpy failed(&link, &LinkSession::connectFailed);
    link.connectTcp(QStringLiteral("127.0.0.1"), closed.port());
    ASSERT_TRUE(failed.wait(2000));
    // The failure reason is compared as the text shown to the operator.
    EXPECT_EQ(LinkFailureReason(failed.first().at(0).value<LinkFailure>()), "подключение отклонено");
    EXPECT_FALSE(link.tcpConnected());
}

// The tests' refused meters hold their port: a server started beside them
// (Qt's listens with SO_REUSEADDR), on that port or on any, never gets it.
TEST(RefusingPortTest, NoServerStartedMeanwhileTakesThePort)
{
    // Port 0 would mean RefusingPort could not take a port.
    const RefusingPort held;
    ASSERT_NE(held.port(), 0);
    QTcpServer sameAddress;
    EXPECT_FALSE(sameAddress.listen(QHostAddress::LocalHost, held.port()));
    QTcpServer everyAddress;
    EXPECT_FALSE(everyAddress.listen(QHostAddress::AnyIPv4, held.port()));
    // Sixty-four listens on system-chosen ports never receive the held one.
    for (int i = 0; i < 64; ++i) {
        QTcpServer any;
        ASSERT_TRUE(any.listen(QHostAddress::LocalHost));
        EXPECT_NE(any.serverPort(), held.port());
    }
}

} // namespace
