// SPDX-License-Identifier: GPL-3.0-or-later
#include "InstrumentWindowFixture.h"
#include "common/EventWait.h"
#include "common/QuestionAnswers.h"

#include "instrument/OperatorTexts.h"

#include <QTimer>

#include <functional>
#include <ostream>

// What the data handlers do when things go wrong: refused replies, refused
// entries, a second operation while one waits, a disconnect or close mid-way.

namespace {

// One read the window can make: its name, the button that starts it, its request PDU's opening
// bytes as hex text, which Raw turns into bytes to match requests, and its function code.
struct Operation {
    const char* name;
    const char* button;
    const char* request; // the request PDU's first bytes
    std::uint8_t function;
};

// The four reads; the guard tests run each one against every fault, and run all four first to fill
// the boxes.
const Operation kReads[] = {
    { "CurrentData", "Button1", "04 10 00 00 2D", 0x04 },
    { "Clock", "ReadTime_Button", "03 00 08 00 07", 0x03 },
    { "CommParams", "Button5", "03 00 00 00 08", 0x03 },
    { "Config", "ReadConf_Button", "03 00 08 00 1E", 0x03 },
};

// Lets gtest print a case by its name in failure messages instead of its raw fields.
void PrintTo(const Operation& operation, std::ostream* out)
{
    *out << operation.name;
}

// The ways a reply can go wrong: an exception reply, too few data bytes, a bad CRC, or no reply at
// all.
enum class Fault { ExceptionReply, ShortReply, CorruptCrc, Silence };

struct FaultCase {
    const char* name;
    Fault fault;
    const char* message;
};

// Each fault, paired with the message the window must show for it.
const FaultCase kFaults[] = {
    { "ExceptionReply", Fault::ExceptionReply, "Недопустимый адрес данных!" },
    { "ShortReply", Fault::ShortReply, "Неправильная длина ответа!" },
    { "CorruptCrc", Fault::CorruptCrc, "Ошибка CRC!" },
    { "Silence", Fault::Silence, "Устройство не отвечает!" },
};

void PrintTo(const FaultCase& fault, std::ostream* out)
{
    *out << fault.name;
}

// Parameterised over every pair of a read and a fault.
class RefusedReplies : public InstrumentWindow,
                       public ::testing::WithParamInterface<std::tuple<Operation, FaultCase>> { };

TEST_P(RefusedReplies, GiveTheirMessageAndChangeNothingShown)
{
    const auto& [operation, fault] = GetParam();
    // At first every read succeeds, so each box holds values that a failed read must then leave
    // untouched.
    peer.setAnswer([](const QByteArray& pdu) { return GoodInstrument(pdu); });
    connectSerial();
    for (const Operation& read : kReads)
        click(read.button);
    ASSERT_TRUE(messages.texts().isEmpty());
    const WindowSnapshot before = snapshot();
    const CurrentData dataBefore = form1->currentData();

    // Only requests starting with this operation's PDU get the fault; every other request is still
    // answered well.
    peer.setAnswer([&](const QByteArray& pdu) -> QByteArray {
        if (!pdu.startsWith(Raw(operation.request))) return GoodInstrument(pdu);
        switch (fault.fault) {
        case Fault::ExceptionReply:
            // Sets the function code's high bit, the Modbus exception form, and follows it with
            // one exception-code byte.
            return QByteArray(1, static_cast<char>(operation.function | 0x80)) + '\x02';
        case Fault::ShortReply:
            // A normal read reply that carries only two data bytes, fewer than any of these reads
            // asks for.
            return ReadReplyPdu(operation.function, Raw("00 01"));
        case Fault::CorruptCrc:
            // The PDU itself is good; setCorruptCrc below spoils its checksum on the line.
            return GoodInstrument(pdu);
        case Fault::Silence:
            return {};
        }
        // Reached only for a Fault value outside the four named cases, which then counts as
        // silence.
        return {};
    });
    // Only the CRC fault spoils the checksum; replies for every other fault go out with a correct
    // one.
    peer.setCorruptCrc(fault.fault == Fault::CorruptCrc);
    click(operation.button);

    EXPECT_EQ(messages.texts(), QStringList { QString::fromUtf8(fault.message) });
    EXPECT_EQ(form1->panelText(1), "Ошибка чтения");
    WindowSnapshot expected = before;
    // A configuration read disables saving first; failed, it leaves nothing to save.
    if (std::string(operation.button) == "ReadConf_Button") expected["Button11"] = "disabled";
    EXPECT_EQ(snapshot(), expected);
    // The stored current data's time and serial number must also stay as they were, beyond what
    // the screen shows.
    EXPECT_EQ(form1->currentData().CurTime, dataBefore.CurTime);
    EXPECT_EQ(form1->currentData().SerialNumber, dataBefore.SerialNumber);
}

// Combine gives 4 reads times 4 faults, 16 tests, each named by its read and then its fault, for
// example "Clock_CorruptCrc".
INSTANTIATE_TEST_SUITE_P(Window, RefusedReplies,
    ::testing::Combine(::testing::ValuesIn(kReads), ::testing::ValuesIn(kFaults)),
    [](const ::testing::TestParamInfo<std::tuple<Operation, FaultCase>>& info) {
        return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
    });

// An entry refused before anything is sent.
struct RefusalCase {
    const char* name;
    const char* fillFrom; // the read that fills the box first, or nullptr
    // Puts the single bad value into the window, after any fill.
    std::function<void(TForm1&)> enter;
    const char* button;
    const char* message;
};

// Sets a line edit's text by object name, for the entry lambdas below.
void SetText(TForm1& form, const char* name, const QString& text)
{
    Child<QLineEdit>(form, name)->setText(text);
}

// Each refusal names the read that fills its box first, so the entry under test is the only bad
// value; cases with nullptr act on the box as the window starts.
const RefusalCase kRefusals[] = {
    { "ClockWithoutMinutes", nullptr, [](TForm1& f) { SetText(f, "Min_Edit", ""); }, "WriteTime_Button",
        "Ошибка ввода минут" },
    { "ClockYearWithLetters", nullptr, [](TForm1& f) { SetText(f, "Year_Edit", "20a4"); }, "WriteTime_Button",
        "Ошибка ввода года" },
    { "NetworkNumber256", "Button5", [](TForm1& f) { SetText(f, "Edit3", "256"); }, "Button6",
        "Ошибка ввода сетевого номера" },
    { "IpAddressOfThreeOctets", "Button5", [](TForm1& f) { SetText(f, "Edit1", "1.2.3"); }, "Button6",
        "Ошибка ввода ip-адреса" },
    { "NoTimeoutChosen", "Button5", [](TForm1& f) { Child<QComboBox>(f, "ComboBox13")->setCurrentIndex(-1); },
        "Button6", "Ошибка ввода таймаута" },
    { "ConfigurationBeforeAnyRead", nullptr, [](TForm1&) {}, "WriteConf_Button", "Ошибка ввода заводского номера" },
    { "SerialNumberWithLetters", "ReadConf_Button", [](TForm1& f) { SetText(f, "Edit4", "12a"); }, "WriteConf_Button",
        "Ошибка ввода заводского номера" },
    { "EmptyMinimumFrequency", "ReadConf_Button", [](TForm1& f) { SetText(f, "Edit11", ""); }, "WriteConf_Button",
        "Ошибка ввода минимальной частоты" },
};

void PrintTo(const RefusalCase& refusal, std::ostream* out)
{
    *out << refusal.name;
}

class RefusedEntries : public InstrumentWindow, public ::testing::WithParamInterface<RefusalCase> { };

TEST_P(RefusedEntries, ShowTheirMessageAndSendNothing)
{
    const RefusalCase& c = GetParam();
    peer.setAnswer([](const QByteArray& pdu) { return GoodInstrument(pdu); });
    connectSerial();
    if (c.fillFrom) click(c.fillFrom);
    c.enter(*form1);
    // The snapshot, status and request count are taken after the entry, so the checks measure only
    // the refused click.
    const WindowSnapshot before = snapshot();
    const QString status = form1->panelText(1);
    const qsizetype sent = peer.requests().size();

    click(c.button);
    EXPECT_EQ(messages.texts(), QStringList { QString::fromUtf8(c.message) });
    EXPECT_EQ(snapshot(), before); // the edits keep what the operator typed
    EXPECT_EQ(form1->panelText(1), status);

    // The line is in order: had the write gone out, the peer would hear it before this read.
    click("ReadTime_Button");
    // Exactly one more request, and it is the clock read whose PDU matches kReads' Clock entry; a
    // write sent by the refused click would have been counted before it.
    ASSERT_EQ(peer.requests().size(), sent + 1);
    EXPECT_EQ(HexOf(peer.requests().last()), "01 03 00 08 00 07 85 CA");
}

INSTANTIATE_TEST_SUITE_P(Window, RefusedEntries, ::testing::ValuesIn(kRefusals),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

// A second button pressed while the first one's exchange waits.
struct OverlapCase {
    const char* name;
    const char* first;
    const char* second;
};

// Pairs of buttons where the second is pressed while the first one waits; together they cover
// reads and writes in both positions.
const OverlapCase kOverlaps[] = {
    { "ConfigurationReadDuringCurrentData", "Button1", "ReadConf_Button" },
    { "ConfigurationWriteDuringCurrentData", "Button1", "WriteConf_Button" },
    { "ClockReadDuringCommParamsRead", "Button5", "ReadTime_Button" },
    { "CommParamsWriteDuringCommParamsRead", "Button5", "Button6" },
    { "CurrentDataDuringClockWrite", "WriteTime_Button", "Button1" },
    { "ConfigurationWriteDuringConfigurationRead", "ReadConf_Button", "WriteConf_Button" },
};

void PrintTo(const OverlapCase& overlap, std::ostream* out)
{
    *out << overlap.name;
}

class OverlappingOperations : public InstrumentWindow, public ::testing::WithParamInterface<OverlapCase> { };

TEST_P(OverlappingOperations, TheSecondIsRefusedAndTouchesNothingWhileTheWindowKeepsRunning)
{
    const OverlapCase& c = GetParam();
    // Answers yes to any question the window asks, so a clock write from the start-up fields goes
    // ahead.
    const QuestionAnswers yes(true); // the clock's start-up fields are written on purpose here
    connectSerial(); // the instrument stays silent
    // Clears the status panel so that any change the second click makes would show.
    form1->setPanelText(1, "");

    // A 5 ms timer counts its ticks; at least 3 by the end shows the event loop kept running
    // during the wait.
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(5);

    // The first operation starts; the 30 ms wait lets its request go out before the checks.
    press(c.first);
    QTest::qWait(30);
    // The first operation waits on the instrument; the window is the operator's meanwhile.
    ASSERT_TRUE(state.Link.operationRunning());
    ASSERT_TRUE(button(c.second)->isEnabled());
    const WindowSnapshot beforeSecond = snapshot();
    const QString statusBeforeSecond = form1->panelText(1);
    button(c.second)->click();
    EXPECT_EQ(snapshot(), beforeSecond);
    EXPECT_EQ(form1->panelText(1), statusBeforeSecond);
    // The second click gives only the busy message.
    EXPECT_EQ(messages.texts(), QStringList { ExchangeBusyMessage() });

    // operationEnds waits for the first exchange to time out against the silent instrument, which
    // adds its own message after the busy one.
    ASSERT_TRUE(windows->operationEnds());
    ticker.stop();
    EXPECT_EQ(messages.texts(), (QStringList { ExchangeBusyMessage(), "Устройство не отвечает!" }));
    EXPECT_EQ(peer.requests().size(), 1); // only the first operation's request went out
    EXPECT_GE(ticks, 3); // timers kept firing during the wait
}

INSTANTIATE_TEST_SUITE_P(Window, OverlappingOperations, ::testing::ValuesIn(kOverlaps),
    [](const ::testing::TestParamInfo<OverlapCase>& info) { return std::string(info.param.name); });

// The operator disconnects or closes the window while an operation waits.
struct InterruptCase {
    const char* name;
    const char* button;
    bool closeWindow;
};

// Each case interrupts a waiting operation, either by closing the window or through the Disconnect
// action.
const InterruptCase kInterrupts[] = {
    { "CurrentDataByDisconnect", "Button1", false },
    { "CurrentDataByClose", "Button1", true },
    { "ConfigurationReadByDisconnect", "ReadConf_Button", false },
    { "ClockWriteByClose", "WriteTime_Button", true },
    { "CommParamsReadByDisconnect", "Button5", false },
};

// Drops every entry whose name contains "Button", since a disconnect changes which buttons are
// enabled; what the fields and labels show must stay the same.
WindowSnapshot WithoutButtons(WindowSnapshot shown)
{
    std::erase_if(shown, [](const auto& entry) { return entry.first.find("Button") != std::string::npos; });
    return shown;
}

void PrintTo(const InterruptCase& interrupt, std::ostream* out)
{
    *out << interrupt.name;
}

class InterruptedOperations : public InstrumentWindow, public ::testing::WithParamInterface<InterruptCase> { };

TEST_P(InterruptedOperations, EndQuietlyWithNothingShownChanged)
{
    const InterruptCase& c = GetParam();
    peer.setAnswer([](const QByteArray& pdu) { return GoodInstrument(pdu); });
    connectSerial();
    for (const Operation& read : kReads)
        click(read.button);
    const WindowSnapshot before = WithoutButtons(snapshot());
    peer.setAnswer({}); // silent from now on
    // Slows the serial timing so an unfinished operation would still wait for seconds; the 500 ms
    // limit below can then be met only if the interruption ends the wait.
    LinkTiming slow = state.Link.timing();
    slow.serial = { 5000, 200, 10000, 10, 100 }; // would wait for seconds
    state.Link.setTiming(slow);

    press(c.button);
    QTest::qWait(50);
    ASSERT_TRUE(state.Link.operationRunning());
    if (c.closeWindow)
        form1->close();
    else
        windows->action("Disconnect")->trigger();

    // Over at the next turns of the event loop, not after the time-outs.
    ASSERT_TRUE(RunEventsUntil([&] { return !state.Link.operationRunning() && !state.Link.serialOpen(); }, 500));
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(WithoutButtons(snapshot()), before);
    EXPECT_FALSE(state.Link.serialOpen());
    // Only the disconnect case checks that Button1 ends disabled.
    if (!c.closeWindow) {
        EXPECT_FALSE(button("Button1")->isEnabled());
    }
}

INSTANTIATE_TEST_SUITE_P(Window, InterruptedOperations, ::testing::ValuesIn(kInterrupts),
    [](const ::testing::TestParamInfo<InterruptCase>& info) { return std::string(info.param.name); });

} // namespace
