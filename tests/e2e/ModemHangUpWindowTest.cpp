// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/EventWait.h"
#include "common/MessageRecorder.h"
#include "common/ModalDriver.h"
#include "common/ProgramWindows.h"
#include "common/SimulatorWindows.h"
#include "common/TemporaryWorkingDir.h"
#include "sim/Simulator.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Every way a modem call made from the window can end, and what the simulated
// modem heard: whatever ended it, a modem that dialled is left on hook. A dial
// still under way is stopped by a character first, a call on line is left by
// the escape, and "ATH" ends them all.

namespace {

constexpr SerialTimeouts kFastModem { 40, 5, 200, 10, 100 };

enum class Ending {
    Answer, // the modem's own answer ends the dial
    CancelInDialer, // "Прервать" while the modem dials
    DialerClosed, // the dialer closed while the modem dials
    MainWindowClosedWhileDialling,
    Disconnect, // "Разорвать соединение" on line
    MainWindowClosedOnLine,
};

struct HangUpCase {
    const char* name;
    const char* dialAnswer; // empty: the modem dials until stopped
    Ending ending;
    QList<QByteArray> heard;
};

void PrintTo(const HangUpCase& c, std::ostream* out)
{
    *out << c.name;
}

const HangUpCase kCases[] = {
    { "Busy", "BUSY", Ending::Answer, { "ATD123", "ATH" } },
    { "NoCarrier", "NO CARRIER", Ending::Answer, { "ATD123", "ATH" } },
    { "NoDialtone", "NO DIALTONE", Ending::Answer, { "ATD123", "ATH" } },
    // An answer of no word the dialer knows leaves the dial's end unknown: it is stopped all the same.
    { "NoAnswer", "NO ANSWER", Ending::Answer, { "ATD123", "ATH" } },
    { "CancelledWhileDialling", "", Ending::CancelInDialer, { "ATD123", "stop", "ATH" } },
    { "DialerClosedWhileDialling", "", Ending::DialerClosed, { "ATD123", "stop", "ATH" } },
    { "WindowClosedWhileDialling", "", Ending::MainWindowClosedWhileDialling, { "ATD123", "stop", "ATH" } },
    { "DisconnectOnLine", "CONNECT 9600", Ending::Disconnect, { "ATD123", "+++", "ATH" } },
    { "WindowClosedOnLine", "CONNECT 9600", Ending::MainWindowClosedOnLine, { "ATD123", "+++", "ATH" } },
};

class ModemCallEnds : public ::testing::TestWithParam<HangUpCase> {
protected:
    void SetUp() override
    {
        LinkTiming timing;
        timing.serial = kFastModem;
        state.Link.setTiming(timing);
        UseShortModemGuard(state, simulator);
    }
    void TearDown() override
    {
        windows.reset();
        simulator.stop();
    }

    // The operator's steps up to the dial; `whileDialling` runs once the modem dials.
    void dial(std::function<void()> whileDialling)
    {
        const QString path = simulator.startRtuOnPty(1, true);
        ASSERT_FALSE(path.isEmpty());
        windows = std::make_unique<ProgramWindows>(state, dir.path(), QStringList { path });
        TForm2* dialog = &windows->dialog();
        TForm3* dialer = &windows->dialer();
        WhenShown(dialog, [dialog] {
            dialog->setRadioGroupIndex(0);
            Child<QComboBox>(*dialog, "ComboBox1")->setCurrentIndex(0);
            Child<QCheckBox>(*dialog, "ModemConnect_CheckBox")->setChecked(true);
            Child<QPushButton>(*dialog, "Button1")->click();
        });
        Child<QComboBox>(*dialer, "TelNum_ComboBox")->setEditText("123");
        WhenShown(dialer, [this, dialer, whileDialling] {
            Child<QPushButton>(*dialer, "Connect_Button")->click();
            // Once the dial has ended (and its hang-up), the operator closes a dialer still showing.
            const auto closeWhenDone = [this, dialer] {
                WhenTrue(
                    dialer,
                    [this, dialer] {
                        return (!state.Link.dialing() && !state.Link.operationRunning()) || !dialer->isVisible();
                    },
                    [dialer] {
                        if (dialer->isVisible()) dialer->close();
                    });
            };
            if (!whileDialling) {
                closeWhenDone();
                return;
            }
            WhenTrue(
                dialer, [this] { return simulator.modemHeard().contains("ATD123"); },
                [whileDialling, closeWhenDone] {
                    whileDialling();
                    closeWhenDone();
                });
        });
        windows->main().ConnectClick();
    }

    // The modem is back on hook and the window done with the link.
    bool callEnded()
    {
        return RunEventsUntil(
            [this] { return !simulator.modemOffHook() && !state.Link.operationRunning() && !state.Link.dialing(); },
            5000);
    }

    TemporaryWorkingDir dir;
    AppState state;
    MessageRecorder messages;
    sim::Simulator simulator;
    std::unique_ptr<ProgramWindows> windows;
};

TEST_P(ModemCallEnds, WithTheModemOnHook)
{
    const HangUpCase& c = GetParam();
    simulator.modemSettings().dialAnswer = QString::fromLatin1(c.dialAnswer);
    TForm1* mainWindow = nullptr;
    switch (c.ending) {
    case Ending::Answer:
    case Ending::Disconnect:
    case Ending::MainWindowClosedOnLine:
        dial({});
        break;
    case Ending::CancelInDialer:
        dial([this] { Child<QPushButton>(windows->dialer(), "Button1")->click(); });
        break;
    case Ending::DialerClosed:
        dial([this] { windows->dialer().close(); });
        break;
    case Ending::MainWindowClosedWhileDialling:
        dial([this] { windows->main().close(); });
        break;
    }
    mainWindow = &windows->main();
    if (c.ending == Ending::Disconnect || c.ending == Ending::MainWindowClosedOnLine) {
        ASSERT_TRUE(windows->connectedMenu());
        ASSERT_TRUE(simulator.modemOffHook());
        if (c.ending == Ending::Disconnect)
            windows->action("Disconnect")->trigger();
        else
            mainWindow->close();
    } else {
        EXPECT_TRUE(windows->disconnectedMenu());
    }

    ASSERT_TRUE(callEnded()) << simulator.modemHeard().join(' ').toStdString();
    EXPECT_EQ(simulator.modemHeard(), c.heard);
    if (c.ending == Ending::MainWindowClosedWhileDialling || c.ending == Ending::MainWindowClosedOnLine) {
        EXPECT_TRUE(RunEventsUntil([mainWindow] { return !mainWindow->isVisible(); }, 2000))
            << "the window closes once the modem has hung up";
    }
    if (c.ending == Ending::Disconnect) {
        EXPECT_TRUE(windows->disconnectedMenu());
    }
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" | ").toStdString();
}

// An operation pressed during a poll's exchange waits its turn; "Разорвать
// соединение" then ends the poll, keeps the waiting operation from starting,
// and hangs up before the line closes.
TEST_F(ModemCallEnds, DisconnectBehindAPollAndAWaitingOperationHangsUp)
{
    simulator.modemSettings().dialAnswer = QStringLiteral("CONNECT 9600");
    simulator.faults().replyDelayMs = 80; // the poll's exchange takes a while
    dial({});
    ASSERT_TRUE(windows->connectedMenu());
    TForm1& mainWindow = windows->main();
    mainWindow.setPollPeriodMs(10);
    windows->button("Poll_Button")->click();
    ASSERT_TRUE(RunEventsUntil([&] { return state.Link.operationRunning() && mainWindow.polling(); }, 3000));
    windows->button("Button1")->click(); // waits for the poll's exchange
    windows->action("Disconnect")->trigger();

    ASSERT_TRUE(callEnded()) << simulator.modemHeard().join(' ').toStdString();
    EXPECT_EQ(simulator.modemHeard(), (QList<QByteArray> { "ATD123", "+++", "ATH" }));
    EXPECT_FALSE(state.Link.serialOpen());
    EXPECT_TRUE(windows->disconnectedMenu());
    EXPECT_FALSE(mainWindow.polling());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Window, ModemCallEnds, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<HangUpCase>& info) { return std::string(info.param.name); });

} // namespace
