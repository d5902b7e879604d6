// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/AwaitTask.h"
#include "common/EventWait.h"
#include "common/Hex.h"
#include "common/MessageRecorder.h"
#include "common/ModalDriver.h"
#include "common/ProgramWindows.h"
#include "common/PtyPair.h"
#include "common/RefusingPort.h"
#include "common/ScriptedTcpServer.h"
#include "common/TemporaryWorkingDir.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Short serial time-outs so every wait on the pseudo-terminal ends quickly; the interruption test
// swaps in slower ones to keep an exchange pending.
constexpr SerialTimeouts kFast { 100, 2, 200, 10, 100 };

// The eleven buttons that enabledOperationButtons inspects, in the order it reports them; the
// abort buttons Button7 to Button9 are left out and checked on their own.
const char* const kOperationButtons[] = { "Button1", "Button2", "Button3", "Button4", "Button5", "Button6",
    "ReadConf_Button", "WriteConf_Button", "ReadTime_Button", "WriteTime_Button", "Button11" };
// In the order of kOperationButtons.
const QStringList kEnabledOnConnect
    = { "Button1", "Button5", "Button6", "ReadConf_Button", "WriteConf_Button", "ReadTime_Button", "WriteTime_Button" };

// Builds the whole set of program windows on a temporary working directory, with the
// pseudo-terminal's slave side as the one serial port offered, and keeps pointers to the main
// window, about box, dialer and connect dialog.
class MainWindowTest : public ::testing::Test {
protected:
    // A failed ASSERT here ends the test before any window is built, so no test runs without a
    // working directory and a pseudo-terminal.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(pty.isValid());
        LinkTiming timing;
        timing.serial = kFast;
        // A 50 ms modem pause keeps the hang-up test short; that test checks the disconnect took
        // at least twice this pause, 100 ms.
        timing.modemHangupPauseMs = 50;
        timing.tcpConnectTimeoutMs = 2000;
        state.Link.setTiming(timing);
        // The port list holds only the slave path, so port index 0 in connectSerial opens the
        // pseudo-terminal, and the status panel starts with that path.
        windows = std::make_unique<ProgramWindows>(state, dir.path(), QStringList { pty.slavePath() });
        form1 = &windows->main();
        about = &windows->about();
        form3 = &windows->dialer();
        form2 = &windows->dialog();
    }

    // Destroys the windows in TearDown, while the recorder, state, pseudo-terminal and directory
    // they were built on are all still alive.
    void TearDown() override { windows.reset(); }

    // EXPECT rather than ASSERT, because ASSERT cannot return a value; a missing child is named in
    // the failure and null is still returned, so a caller that goes on to use the result checks it
    // itself.
    template <class T> T* child(QWidget* window, const char* name)
    {
        T* found = Child<T>(*window, name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QPushButton* button(const char* name) { return child<QPushButton>(form1, name); }
    QAction* action(const char* name) { return windows->action(name); }

    // Names come back in the order of kOperationButtons, so comparing the result with
    // kEnabledOnConnect checks order as well as membership.
    QStringList enabledOperationButtons()
    {
        QStringList names;
        for (const char* name : kOperationButtons)
            if (button(name)->isEnabled()) names << QString::fromLatin1(name);
        return names;
    }

    // Index 0 is the pseudo-terminal; with modem set, the program dials the given number before
    // the port counts as connected.
    void connectSerial(bool modem = false, const QString& number = QString())
    {
        windows->connectSerial(0, modem, number);
    }
    void connectTcp(quint16 port) { windows->connectTcp("127.0.0.1", port); }
    bool connectedMenu() { return windows->connectedMenu(); }
    bool disconnectedMenu() { return windows->disconnectedMenu(); }

    // An unreadable file and an empty one both give an empty array, so tests can tell only whether
    // settings were written.
    QByteArray settingsFile()
    {
        QFile file(form1->settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    TemporaryWorkingDir dir; // the program writes its settings and phone book here
    PtyPair pty;
    AppState state;
    MessageRecorder messages;
    std::unique_ptr<ProgramWindows> windows;
    TForm1* form1 = nullptr;
    TAboutBox* about = nullptr;
    TForm3* form3 = nullptr;
    TForm2* form2 = nullptr;
};

TEST_F(MainWindowTest, OpensNotConnectedWithEveryOperationDisabled)
{
    // The window title, size and first panel text are compared exactly, so any change to them
    // breaks this test.
    EXPECT_EQ(form1->windowTitle(), "МИРАТ ModBus");
    EXPECT_EQ(form1->size(), QSize(800, 600));
    EXPECT_EQ(form1->panelText(0), "Порт не открыт");
    EXPECT_TRUE(enabledOperationButtons().isEmpty());
    // The three abort buttons stay enabled and labelled while nothing is connected, unlike every
    // operation button.
    for (const char* abort : { "Button7", "Button8", "Button9" }) {
        EXPECT_TRUE(button(abort)->isEnabled()) << abort;
        EXPECT_EQ(button(abort)->text(), "Прервать чтение");
    }
    EXPECT_TRUE(disconnectedMenu());
}

TEST_F(MainWindowTest, GroupBoxesStandWhereTheOperatorExpectsThem)
{
    struct Box {
        const char* name;
        const char* title;
        QRect place;
    };
    // The rectangles are exact geometries (x, y, width, height) in main-window coordinates; moving
    // any box in the form breaks this test.
    const Box boxes[] = {
        { "GroupBox1", "Данные", { 16, 0, 297, 193 } },
        { "GroupBox6", "Часовой архив", { 320, 0, 161, 145 } },
        { "GroupBox7", "Суточный архив", { 320, 152, 161, 137 } },
        { "GroupBox2", "Архив", { 320, 296, 161, 145 } },
        { "GroupBox3", "Параметры коммуникации", { 16, 200, 297, 329 } },
        { "GroupBox8", "Установка времени и даты", { 320, 440, 465, 89 } },
        { "GroupBox9", "Конфигурация", { 488, 0, 297, 441 } },
    };
    for (const Box& box : boxes) {
        QGroupBox* found = child<QGroupBox>(form1, box.name);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->title(), QString::fromUtf8(box.title)) << box.name;
        EXPECT_EQ(found->geometry(), box.place) << box.name;
    }
    EXPECT_EQ(child<QLineEdit>(form1, "HourNum_Edit")->text(), "0");
    EXPECT_EQ(child<QLineEdit>(form1, "Year_Edit")->text(), "2000");
    EXPECT_EQ(child<QComboBox>(form1, "DayOfWeek_ComboBox")->currentIndex(), -1);
    EXPECT_EQ(child<QComboBox>(form1, "DayOfWeek_ComboBox")->currentText(), "Понедельник");
    // The item counts of the two lists are pinned here: 19 entries and 31 entries.
    EXPECT_EQ(child<QComboBox>(form1, "ComboBox11")->count(), 19);
    EXPECT_EQ(child<QComboBox>(form1, "ComboBox1")->count(), 31);
    EXPECT_EQ(button("Button11")->text(), "Сохранить в файл");
}

TEST_F(MainWindowTest, SetPanelsEnabledLeavesTheConfigurationUsable)
{
    connectSerial();
    // Disabling the panels greys every group box but the configuration box, so configuration can
    // still be read and written while the rest is locked.
    form1->SetPanelsEnabled(false);
    for (const char* name : { "GroupBox1", "GroupBox2", "GroupBox3", "GroupBox6", "GroupBox7", "GroupBox8" })
        EXPECT_FALSE(child<QGroupBox>(form1, name)->isEnabled()) << name;
    EXPECT_TRUE(child<QGroupBox>(form1, "GroupBox9")->isEnabled());
    EXPECT_TRUE(button("ReadConf_Button")->isEnabled());
    EXPECT_TRUE(button("WriteConf_Button")->isEnabled());
    EXPECT_FALSE(button("Button1")->isEnabled());
    form1->SetPanelsEnabled(true);
    EXPECT_TRUE(button("Button1")->isEnabled());
}

TEST_F(MainWindowTest, AboutBoxShowsTheVersionAndClosesWithOk)
{
    QString version;
    // The handler is registered before the trigger because the about box runs modally and the
    // trigger only returns once the box is closed.
    WhenShown(about, [&] {
        version = child<QLabel>(about, "Version")->text();
        EXPECT_EQ(child<QLabel>(about, "ProductName")->text(), "ModBus клиент");
        child<QPushButton>(about, "OKButton")->click();
    });
    action("N3")->trigger();
    EXPECT_EQ(version, "Version 2.0");
    EXPECT_EQ(about->result(), QDialog::Accepted);
    EXPECT_FALSE(about->isVisible());

    // The second round closes the box with the Return key and opens it through the slot directly
    // rather than through the menu action.
    WhenShown(about, [&] { QTest::keyClick(about, Qt::Key_Return); });
    form1->N3Click();
    EXPECT_EQ(about->result(), QDialog::Accepted);
}

TEST_F(MainWindowTest, ExitAndTheTitleBarBothSaveTheSettingsAndClosePort)
{
    // Defaults expected byte for byte, CRLF line ends included, for a program that has changed no
    // setting.
    const QByteArray defaults
        = "[Communication]\r\nType=0\r\nNetAddr=1\r\n"
          "[Ethernet]\r\nIP_Addr=192.168.0.1\r\nPort=502\r\n"
          "[Serial]\r\nPort=0\r\nBaudrate=9600\r\nBits=3\r\nParity=2\r\nStopBits=0\r\nDelay=100\r\nModem=0\r\n";
    action("Exit1")->trigger();
    EXPECT_FALSE(form1->isVisible());
    EXPECT_EQ(settingsFile(), defaults);

    // Removing the file first proves that closing through the title bar writes the settings again,
    // not just that the first write is still there.
    QFile::remove(form1->settingsPath());
    form1->show();
    connectSerial();
    ASSERT_TRUE(state.Link.serialOpen());
    form1->close(); // as the title bar closes it
    EXPECT_FALSE(state.Link.serialOpen());
    EXPECT_EQ(settingsFile(), defaults);
}

TEST_F(MainWindowTest, AFailedSaveIsReported)
{
    // A directory with the settings file's name makes the save fail, and exactly one message
    // reports it.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Mirat_modbus.ini"));
    form1->close();
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().startsWith("Не удалось сохранить настройки в файл: "));
}

TEST_F(MainWindowTest, SerialConnectAndDisconnect)
{
    connectSerial();
    ASSERT_TRUE(state.Link.serialOpen());
    // The panel shows the port as path:baud:data bits:parity:stop bits.
    EXPECT_EQ(form1->panelText(0), pty.slavePath() + ":9600:8:None:1");
    EXPECT_EQ(enabledOperationButtons(), kEnabledOnConnect);
    EXPECT_TRUE(connectedMenu());

    action("Disconnect")->trigger();
    EXPECT_FALSE(state.Link.serialOpen());
    EXPECT_EQ(form1->panelText(0), "");
    EXPECT_EQ(form1->panelText(1), "Соединение разорвано");
    EXPECT_TRUE(enabledOperationButtons().isEmpty());
    EXPECT_TRUE(disconnectedMenu());
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(MainWindowTest, CancellingTheDialogChangesNothing)
{
    // Button2 of the connect dialog cancels it, so the port stays closed and the first panel text
    // is unchanged.
    WhenShown(form2, [this] { child<QPushButton>(form2, "Button2")->click(); });
    form1->ConnectClick();
    EXPECT_EQ(form1->panelText(0), "Порт не открыт");
    EXPECT_FALSE(state.Link.serialOpen());
    EXPECT_TRUE(disconnectedMenu());
}

TEST_F(MainWindowTest, ModemConnectThenHangUp)
{
    QByteArray heard;
    // A fake modem: it answers a dial with CONNECT and both the escape sequence and the hang-up
    // with OK, while heard records everything the program sent.
    pty.respond([&](const QByteArray& bytes) {
        heard += bytes;
        if (bytes.startsWith("ATD")) pty.send("\r\nCONNECT 9600\r\n");
        if (bytes == "+++") pty.send("\r\nOK\r\n");
        if (bytes == "ATH\r") pty.send("\r\nOK\r\n");
    });
    connectSerial(true, "123");
    ASSERT_TRUE(state.Link.serialOpen());
    EXPECT_EQ(form1->panelText(0), pty.slavePath() + ":9600:8:None:1 Соед: 123");
    EXPECT_TRUE(connectedMenu());

    // Cleared so that heard holds only what the disconnect sends.
    heard.clear();
    QElapsedTimer timer;
    timer.start();
    action("Disconnect")->trigger();
    // The hang-up waits on the modem; the window goes on meanwhile.
    EXPECT_TRUE(connectedMenu());
    ASSERT_TRUE(windows->operationEnds());
    EXPECT_EQ(heard, "+++ATH\r");
    EXPECT_GE(timer.elapsed(), 2 * state.Link.timing().modemHangupPauseMs);
    EXPECT_EQ(form1->panelText(1), "Соединение разорвано");
    EXPECT_FALSE(state.Link.serialOpen());
    EXPECT_TRUE(disconnectedMenu());
}

// A modem that answers the escape but never the hang-up still ends with the port closed; the
// second panel then shows the command-mode text.
TEST_F(MainWindowTest, ModemThatIgnoresTheHangUpStillLosesThePort)
{
    QByteArray heard;
    pty.respond([&](const QByteArray& bytes) {
        heard += bytes;
        if (bytes.startsWith("ATD")) pty.send("\r\nCONNECT 9600\r\n");
        if (bytes == "+++") pty.send("\r\nOK\r\n"); // but no answer to ATH
    });
    connectSerial(true);
    ASSERT_TRUE(state.Link.serialOpen());
    heard.clear();
    action("Disconnect")->trigger();
    ASSERT_TRUE(windows->operationEnds());
    EXPECT_EQ(heard, "+++ATH\r");
    EXPECT_EQ(form1->panelText(1), "Командный режим");
    EXPECT_FALSE(state.Link.serialOpen());
}

TEST_F(MainWindowTest, ModemThatDoesNotConnectLeavesTheWindowNotConnected)
{
    pty.respond([&](const QByteArray& bytes) {
        // A BUSY reply to the dial leaves the port's panel text marked as not connected to that
        // number, and every operation stays disabled.
        if (bytes.startsWith("ATD")) pty.send("\r\nBUSY\r\n");
    });
    connectSerial(true, "555");
    EXPECT_EQ(form1->panelText(0), pty.slavePath() + ":9600:8:None:1 Нет соед:555");
    EXPECT_TRUE(disconnectedMenu());
    EXPECT_TRUE(enabledOperationButtons().isEmpty());
}

TEST_F(MainWindowTest, TcpConnectShowsProgressThenTheConnection)
{
    ScriptedTcpServer server;
    connectTcp(server.port());
    // Connecting is asynchronous: right after the call the panel shows the progress text and the
    // menu still reads as disconnected.
    const QString target = "127.0.0.1, порт:" + QString::number(server.port());
    EXPECT_EQ(form1->panelText(0), "Подключение к " + target + "...");
    EXPECT_TRUE(enabledOperationButtons().isEmpty());
    EXPECT_TRUE(disconnectedMenu());

    ASSERT_TRUE(RunEventsUntil([&] { return connectedMenu(); }, 2000));
    EXPECT_EQ(form1->panelText(0), "Подключено к " + target);
    EXPECT_EQ(enabledOperationButtons(), kEnabledOnConnect);

    action("Disconnect")->trigger();
    EXPECT_EQ(form1->panelText(0), "");
    EXPECT_EQ(form1->panelText(1), "Соединение разорвано");
    EXPECT_TRUE(disconnectedMenu());
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(MainWindowTest, RefusedTcpConnectionIsReportedAndReturnsToNotConnected)
{
    // Provides a port on which connections are refused, so the error reaches the recorder within
    // the 3000 ms wait.
    const RefusingPort refusing;
    const quint16 freePort = refusing.port();
    connectTcp(freePort);
    ASSERT_TRUE(RunEventsUntil([&] { return !messages.texts().isEmpty(); }, 3000));
    EXPECT_EQ(messages.texts().first(),
        "Не удалось подключиться к 127.0.0.1, порт:" + QString::number(freePort) + ": подключение отклонено");
    EXPECT_EQ(form1->panelText(0), "");
    EXPECT_TRUE(disconnectedMenu());
    EXPECT_TRUE(enabledOperationButtons().isEmpty());
}

TEST_F(MainWindowTest, DroppedTcpConnectionIsReportedAndReturnsToNotConnected)
{
    ScriptedTcpServer server;
    connectTcp(server.port());
    // Waits for the server to hold the client socket, so it can close that socket from its side.
    ASSERT_TRUE(RunEventsUntil([&] { return connectedMenu() && server.lastClient(); }, 2000));
    server.lastClient()->disconnectFromHost();
    ASSERT_TRUE(RunEventsUntil([&] { return disconnectedMenu(); }, 2000));
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_TRUE(messages.texts().first().startsWith("Соединение с прибором разорвано: "));
    EXPECT_EQ(form1->panelText(1), "Соединение разорвано");
    EXPECT_TRUE(enabledOperationButtons().isEmpty());
}

TEST_F(MainWindowTest, TcpReadEventShowsTheBytesWaiting)
{
    ScriptedTcpServer server([](QTcpSocket& client, const QByteArray& request) {
        // The fake server answers any request with six PDU bytes; with the seven header bytes the
        // panel counts 13.
        client.write(TcpReplyTo(request, Raw("04 04 00 01 00 02")));
    });
    connectTcp(server.port());
    ASSERT_TRUE(RunEventsUntil([&] { return connectedMenu(); }, 2000));
    const auto request = Bytes("04 10 00 00 00");
    const ExchangeResult result = Await(form1->exchange().exchange(request, 6));
    ASSERT_EQ(result.error, ExchangeError::None);
    EXPECT_EQ(form1->panelText(2), "Получено байт: 13");
    // The header is transaction 1, protocol 0, length 6 (unit byte plus the five PDU bytes) and
    // unit FF, followed by the request PDU.
    EXPECT_EQ(HexOf(server.requests().first()), "01 00 00 00 00 06 FF 04 10 00 00 00");
}

TEST_F(MainWindowTest, DisconnectingOrClosingWhileAnExchangeWaitsEndsItQuietly)
{
    // The same waiting exchange is ended once by Disconnect and once by closing the window; the
    // window is shown again at the top of each round.
    for (const bool closeWindow : { false, true }) {
        form1->show();
        connectSerial();
        ASSERT_TRUE(state.Link.serialOpen());
        LinkTiming slow = state.Link.timing();
        // Time-outs long enough that the exchange is still waiting after 50 ms, while the 500 ms
        // bound below stays well under them.
        slow.serial = { 1000, 200, 2000, 10, 100 };
        state.Link.setTiming(slow);
        const auto request = Bytes("04 10 00 00 2D");
        std::optional<ExchangeResult> result;
        // Start runs the exchange without blocking and stores its result through the callback once
        // it ends.
        Start(form1->exchange().exchange(request, 92), [&](ExchangeResult ended) { result = ended; });
        QTest::qWait(50);
        ASSERT_FALSE(result.has_value()) << closeWindow;
        if (closeWindow)
            form1->close();
        else
            form1->DisconnectClick();
        // Ended at the next turns of the event loop, not after its time-outs.
        EXPECT_FALSE(result.has_value()) << "nothing goes on inside the click";
        ASSERT_TRUE(RunEventsUntil([&] { return result.has_value() && !state.Link.serialOpen(); }, 500)) << closeWindow;
        EXPECT_EQ(result->error, ExchangeError::Interrupted) << closeWindow;
        EXPECT_FALSE(state.Link.serialOpen());
        if (!closeWindow) {
            EXPECT_TRUE(disconnectedMenu());
        }
    }
    EXPECT_TRUE(messages.texts().isEmpty());
    // Closing the window in the second round saved the settings, so the file is not empty.
    EXPECT_FALSE(settingsFile().isEmpty());
}

// Throws from its own event handler on a User event, so the program's handling of uncaught errors
// can be exercised.
class ThrowingObject : public QObject {
public:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::User) throw std::runtime_error("сбой обработчика");
        return QObject::event(event);
    }
};

// The recorder has to exist before the event is sent; the test passes only if the exception does
// not escape sendEvent and one error message carries its text.
TEST(UncaughtErrors, AreShownAndTheProgramGoesOn)
{
    MessageRecorder messages;
    ThrowingObject object;
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&object, &event);
    ASSERT_EQ(messages.messages().size(), 1);
    EXPECT_EQ(messages.messages().first().text, "сбой обработчика");
    EXPECT_EQ(messages.messages().first().icon, MessageIcon::Error);
}

} // namespace
