#include "common/Hex.h"
#include "common/MessageRecorder.h"
#include "common/ProgramWindows.h"
#include "common/TemporaryWorkingDir.h"
#include "link/ReplyCheck.h"
#include "link/RtuFrame.h"
#include "sim/Simulator.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// The program's own windows and link against the simulated instrument, over
// Modbus TCP, over a pseudo-terminal, and through the simulated modem.

namespace {

constexpr SerialTimeouts kFast { 150, 5, 300, 10, 100 };

class LinkWithSimulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        state.Timing.serial = kFast;
        state.Timing.modemHangupPauseMs = 120;
        simulator.modemSettings().guardTimeMs = 60;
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
        return windows->main().exchange().exchange(pdu, 2 + 90);
    }

    void expectCurrentData(const ExchangeResult& result)
    {
        ASSERT_EQ(result.error, ExchangeError::None);
        ASSERT_EQ(result.pdu.size(), 92u);
        state.ReplyData.fill(0xEE);
        const ReplyVerdict verdict = CheckReply(result.pdu, state.ReplyData);
        EXPECT_FALSE(verdict.refused) << verdict.message.toStdString();
        // The serial number sits at bytes 58..59 of the block.
        const int serial = state.ReplyData[58] << 8 | state.ReplyData[59];
        EXPECT_GT(serial, 0);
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
    windows->connectTcp("127.0.0.1", port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows->connectedMenu(); }, 3000));
    EXPECT_EQ(windows->main().panelText(0), "Подключено к 127.0.0.1, порт:" + QString::number(port));

    expectCurrentData(readCurrentData());
    EXPECT_EQ(state.TransactionId, 1);
    expectCurrentData(readCurrentData());
    EXPECT_EQ(state.TransactionId, 2);
    EXPECT_EQ(windows->main().panelText(2), "Получено байт: 99");
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(LinkWithSimulator, ModbusTcpFaultsAreRefusedAndTheNextExchangeRecovers)
{
    const quint16 port = simulator.startTcp();
    openWindows();
    windows->connectTcp("127.0.0.1", port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows->connectedMenu(); }, 3000));
    state.Timing.tcpReplyTimeoutMs = 400;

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
    const QString path = simulator.startRtuOnPty(1, false);
    ASSERT_FALSE(path.isEmpty());
    openWindows({ path });
    windows->connectSerial();
    ASSERT_TRUE(state.ComHandle.isOpen());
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
    const QString path = simulator.startRtuOnPty(1, true);
    ASSERT_FALSE(path.isEmpty());
    openWindows({ path });
    windows->connectSerial(0, true, "84951234567");
    ASSERT_TRUE(windows->connectedMenu());
    EXPECT_TRUE(windows->main().panelText(0).endsWith(" Соед: 84951234567"));
    expectCurrentData(readCurrentData());

    windows->action("Disconnect")->trigger();
    EXPECT_EQ(windows->main().panelText(1), "Соединение разорвано");
    EXPECT_FALSE(state.ComHandle.isOpen());
    EXPECT_TRUE(windows->disconnectedMenu());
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
    const QString path = simulator.startRtuOnPty(1, false);
    ASSERT_FALSE(path.isEmpty());
    openWindows({ path });
    windows->connectSerial();
    ASSERT_TRUE(windows->connectedMenu());
    expectCurrentData(readCurrentData());

    simulator.stop(); // the adapter is pulled
    ASSERT_TRUE(QTest::qWaitFor([&] { return windows->disconnectedMenu(); }, 2000));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().startsWith("Соединение с прибором разорвано: "))
        << messages.texts().first().toStdString();
    EXPECT_EQ(windows->main().panelText(1), "Соединение разорвано");
    EXPECT_FALSE(state.ComHandle.isOpen());
    EXPECT_FALSE(windows->button("Button1")->isEnabled());
    EXPECT_EQ(readCurrentData().error, ExchangeError::LineLost);
}

} // namespace
