// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SerialPortSetup.h"
#include "common/AwaitTask.h"
#include "common/Hex.h"
#include "common/MessageRecorder.h"
#include "common/ProgramWindows.h"
#include "common/SimulatorWindows.h"
#include "common/TemporaryWorkingDir.h"
#include "link/ReplyCheck.h"
#include "link/RtuFrame.h"
#include "sim/Simulator.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// The program's own windows and link against the simulated instrument, over
// Modbus TCP, over a pseudo-terminal, and through the simulated modem.

namespace {

constexpr SerialTimeouts kFastLink { 150, 5, 300, 10, 100 };

// The first bytes of every Modbus TCP request the link sends, while it lives.
class SentHeaders : public FrameObserver {
public:
    explicit SentHeaders(LinkSession& link)
        : link_(link)
    {
        link_.attachObserver(this);
    }
    ~SentHeaders() override { link_.detachObserver(this); }
    void frameSeen(const FrameRecord& frame) override
    {
        if (frame.direction == FrameDirection::Sent && frame.format == FrameFormat::ModbusTcp)
            heads << HexOf(QByteArray(reinterpret_cast<const char*>(frame.bytes.data()), 2));
    }
    QStringList heads;

private:
    LinkSession& link_;
};

class LinkWithSimulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        LinkTiming timing;
        timing.serial = kFastLink;
        state.Link.setTiming(timing);
        // Short guard times but in the one test that keeps the real ones.
        UseShortModemGuard(state, simulator);
    }

    void TearDown() override
    {
        windows.reset();
        simulator.stop();
    }

    void openWindows(const QStringList& ports = {})
    {
        windows = std::make_unique<ProgramWindows>(state, dir.path(), ports);
    }

    // Reads the 45 current-data registers through whichever interface is connected.
    ExchangeResult readCurrentData()
    {
        std::array<std::uint8_t, 5> pdu {};
        BuildReadRegisters(pdu, Modbus::ReadInputRegisters, 0x1000, 45);
        return Await(windows->main().exchange().exchange(pdu, 2 + 90));
    }

    void expectCurrentData(const ExchangeResult& result)
    {
        ASSERT_EQ(result.error, ExchangeError::None);
        ASSERT_EQ(result.pdu.size(), 92u);
        std::array<std::uint8_t, 90> data {};
        data.fill(0xEE);
        const ReplyVerdict verdict = CheckReply(result.pdu, data);
        EXPECT_FALSE(verdict.refused()) << static_cast<int>(verdict.problem);
        // The serial number sits at bytes 58..59 of the block.
        const int serial = data[58] << 8 | data[59];
        EXPECT_GT(serial, 0);
    }

    // Connects through the simulated modem, as the operator does.
    void connectThroughTheModem(const QString& number)
    {
        const QString path = simulator.startRtuOnPty(1, true);
        ASSERT_FALSE(path.isEmpty());
        openWindows({ path });
        windows->connectSerial(0, true, number);
        ASSERT_TRUE(windows->connectedMenu());
    }

    // Disconnects, waiting for the modem to hang up.
    void disconnectTheModem()
    {
        windows->action("Disconnect")->trigger();
        ASSERT_TRUE(windows->operationEnds());
        EXPECT_EQ(windows->main().panelText(1), "Соединение разорвано");
        EXPECT_FALSE(state.Link.serialOpen());
        EXPECT_TRUE(windows->disconnectedMenu());
    }

    TemporaryWorkingDir dir; // the program writes its settings and phone book here
    AppState state;
    MessageRecorder messages;
    sim::Simulator simulator;
    std::unique_ptr<ProgramWindows> windows;
};

TEST_F(LinkWithSimulator, ModbusTcp)
{
    const quint16 port = simulator.startTcp();
    ASSERT_NE(port, 0);
    openWindows();
    SentHeaders sent(state.Link);
    windows->connectTcp("127.0.0.1", port);
    ASSERT_TRUE(RunEventsUntil([&] { return windows->connectedMenu(); }, 3000));
    EXPECT_EQ(windows->main().panelText(0), "Подключено к 127.0.0.1, порт:" + QString::number(port));

    expectCurrentData(readCurrentData());
    expectCurrentData(readCurrentData());
    // The transaction identifier counts up from 1, low byte first.
    EXPECT_EQ(sent.heads, (QStringList { "01 00", "02 00" }));
    EXPECT_EQ(windows->main().panelText(2), "Получено байт: 99");
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(LinkWithSimulator, ModbusTcpFaultsAreRefusedAndTheNextExchangeRecovers)
{
    windows = ConnectToSimulator(state, simulator, SimulatorLink::Tcp, dir.path());
    ASSERT_TRUE(windows);
    LinkTiming timing = state.Link.timing();
    timing.tcpReplyTimeoutMs = 400;
    state.Link.setTiming(timing);

    simulator.faults().wrongUnitIdEvery = 1;
    EXPECT_EQ(readCurrentData().error, ExchangeError::WrongUnitId);
    EXPECT_EQ(windows->main().panelText(2), "Неправильный идентификатор устройства!");
    simulator.faults().wrongUnitIdEvery = 0;

    simulator.faults().replyDelayMs = 600; // answers after the exchange gave up
    EXPECT_EQ(readCurrentData().error, ExchangeError::Timeout);
    simulator.faults().replyDelayMs = 0;
    QTest::qWait(400); // the late reply is on the socket now
    expectCurrentData(readCurrentData());

    simulator.faults().tcpSplitPauseMs = 50;
    expectCurrentData(readCurrentData());
}

TEST_F(LinkWithSimulator, ModbusRtuOnAPseudoTerminal)
{
    windows = ConnectToSimulator(state, simulator, SimulatorLink::Pty, dir.path());
    ASSERT_TRUE(windows);
    expectCurrentData(readCurrentData());
    EXPECT_EQ(windows->main().panelText(2), "Принято 95 байт");

    simulator.faults().corruptCrcEvery = 1;
    EXPECT_EQ(readCurrentData().error, ExchangeError::CrcError);
    simulator.faults().corruptCrcEvery = 0;

    state.ConnectionSettings.NetAddr = 2; // nobody answers to that address
    EXPECT_EQ(readCurrentData().error, ExchangeError::NoAnswer);
    EXPECT_EQ(windows->main().panelText(2), "Принято 0 байт");
}

TEST_F(LinkWithSimulator, ThroughTheModemAndHangingUp)
{
    connectThroughTheModem("84951234567");
    EXPECT_TRUE(windows->main().panelText(0).endsWith(" Соед: 84951234567"));
    expectCurrentData(readCurrentData());
    disconnectTheModem();
}

// A real modem wants a second of silence around "+++", and the link gives it.
TEST_F(LinkWithSimulator, HangingUpWithTheRealGuardTimes)
{
    LinkTiming timing = state.Link.timing();
    timing.modemHangupPauseMs = LinkTiming {}.modemHangupPauseMs;
    state.Link.setTiming(timing);
    ASSERT_EQ(state.Link.timing().modemHangupPauseMs, 1000);
    simulator.modemSettings().guardTimeMs = 1000;
    connectThroughTheModem("123");
    expectCurrentData(readCurrentData());

    QElapsedTimer clock;
    clock.start();
    disconnectTheModem();
    EXPECT_GE(clock.elapsed(), 2000);
}

TEST_F(LinkWithSimulator, ABusyLineLeavesTheProgramNotConnected)
{
    simulator.modemSettings().dialAnswer = "BUSY";
    const QString path = simulator.startRtuOnPty(1, true);
    openWindows({ path });
    windows->connectSerial(0, true, "123");
    EXPECT_TRUE(windows->disconnectedMenu());
    EXPECT_TRUE(windows->main().panelText(0).endsWith(" Нет соед:123"));
}

TEST_F(LinkWithSimulator, TheSerialPeerVanishingTellsTheOperatorAndLeavesTheWindowNotConnected)
{
    windows = ConnectToSimulator(state, simulator, SimulatorLink::Pty, dir.path());
    ASSERT_TRUE(windows);
    expectCurrentData(readCurrentData());

    simulator.stop(); // the adapter is pulled
    ASSERT_TRUE(RunEventsUntil([&] { return windows->disconnectedMenu(); }, 2000));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().startsWith("Соединение с прибором разорвано: "))
        << messages.texts().first().toStdString();
    EXPECT_EQ(windows->main().panelText(1), "Соединение разорвано");
    EXPECT_FALSE(state.Link.serialOpen());
    EXPECT_FALSE(windows->button("Button1")->isEnabled());
    EXPECT_EQ(readCurrentData().error, ExchangeError::LineLost);
}

// The program ends while the modem dials or hangs up: the windows go away
// with the modem's wait under way, which ends in their destructors, and
// nothing is left to hear the modem's late answer.
TEST_F(LinkWithSimulator, DestroyingTheWindowsWhileADialWaitsEndsItWithNothingLeftRunning)
{
    simulator.modemSettings().dialAnswer.clear(); // the modem never answers
    const QString path = simulator.startRtuOnPty(1, true);
    ASSERT_FALSE(path.isEmpty());
    openWindows({ path });
    // The line as the connection dialog leaves it before it shows the dialer.
    ASSERT_FALSE(OpenSerialPort(state.Link, path).has_value());
    TForm3& dialer = windows->dialer();
    dialer.show();
    Child<QComboBox>(dialer, "TelNum_ComboBox")->setEditText("123");
    Child<QPushButton>(dialer, "Connect_Button")->click();
    QTest::qWait(50);
    ASSERT_TRUE(state.Link.dialing());

    windows.reset();
    EXPECT_FALSE(state.Link.dialing());
    // The dial ended and the modem was stopped, which puts it on hook; the
    // hang-up after it ends with the windows, and nothing is left.
    ASSERT_TRUE(RunEventsUntil([&] { return !state.Link.operationRunning() && !simulator.modemOffHook(); }, 3000));
    EXPECT_EQ(simulator.modemHeard().mid(0, 2), (QList<QByteArray> { "ATD123", "stop" }));
    QTest::qWait(100);
    EXPECT_FALSE(state.Link.operationRunning());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" | ").toStdString();
}

TEST_F(LinkWithSimulator, DestroyingTheWindowsWhileTheModemHangsUpEndsItWithNothingLeftRunning)
{
    connectThroughTheModem("123");
    windows->action("Disconnect")->trigger();
    // The hang-up waits out the silence before "+++".
    ASSERT_TRUE(state.Link.operationRunning());

    windows.reset();
    EXPECT_FALSE(state.Link.operationRunning());
    QTest::qWait(3 * kShortHangUpPauseMs);
    EXPECT_FALSE(state.Link.operationRunning());
    EXPECT_FALSE(state.Link.serialOpen()) << "the disconnect closed the line as it ended";
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" | ").toStdString();
}

} // namespace
