// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/ArchiveReportFormat.h"
#include "common/EventWait.h"
#include "common/ArchiveWindowSupport.h"
#include "common/MessageRecorder.h"
#include "common/ProgramWindows.h"
#include "common/SimulatorWindows.h"
#include "common/TemporaryWorkingDir.h"
#include "common/WindowSnapshot.h"
#include "instrument/OperatorTexts.h"
#include "sim/Instrument.h"
#include "sim/Simulator.h"

#include <QEvent>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// The main window's archive readings against the simulated instrument on
// Modbus TCP: the controls a reading disables and enables again and their
// order, the progress bar, and the ways a reading ends early.

using namespace archivewindow;

namespace {

// Object names of one archive kind's widgets in the main window, with what a reading of that kind
// must do to them.
struct KindCase {
    const char* name;
    ArchiveKind kind;
    sim::ArchiveKind simKind;
    const char* readButton;
    const char* numberEdit;
    const char* abortButton;
    // The reading disables these in this order and enables them again at its end in the same
    // order.
    QStringList disabledInOrder;
    QStringList keptEnabled; // usable while the reading runs
};

// Lets GoogleTest print a case by its name in failure messages.
void PrintTo(const KindCase& c, std::ostream* out)
{
    *out << c.name;
}

// Each kind keeps its own group box usable (6 for hourly, 7 for daily, 2 for monthly). It disables
// the other two kinds' boxes, GroupBox1, GroupBox3 and its own read button; GroupBox8 and
// GroupBox9 stay usable for every kind.
const KindCase kKinds[] = {
    { "Hourly", ArchiveKind::Hourly, sim::ArchiveKind::Hourly, "Button2", "HourNum_Edit", "Button7",
        { "GroupBox1", "GroupBox2", "GroupBox3", "GroupBox7", "Button2" },
        { "GroupBox6", "Button7", "HourNum_Edit", "GroupBox8", "GroupBox9" } },
    { "Daily", ArchiveKind::Daily, sim::ArchiveKind::Daily, "Button3", "DayNum_Edit", "Button8",
        { "GroupBox1", "GroupBox2", "GroupBox3", "GroupBox6", "Button3" },
        { "GroupBox7", "Button8", "DayNum_Edit", "GroupBox8", "GroupBox9" } },
    { "Monthly", ArchiveKind::Monthly, sim::ArchiveKind::Monthly, "Button4", "MonthNum_Edit", "Button9",
        { "GroupBox1", "GroupBox6", "GroupBox3", "GroupBox7", "Button4" },
        { "GroupBox2", "Button9", "MonthNum_Edit", "GroupBox8", "GroupBox9" } },
};

// Gives the instantiated tests the suffixes Hourly, Daily and Monthly.
std::string KindName(const ::testing::TestParamInfo<KindCase>& info)
{
    return info.param.name;
}

// Notes, in order, every change of the enabled state of the watched widgets.
class EnabledChanges : public QObject {
public:
    // A name with no widget is a non-fatal test failure; the other widgets are still watched.
    EnabledChanges(QWidget& window, const QStringList& names)
    {
        for (const QString& name : names) {
            QWidget* widget = window.findChild<QWidget*>(name);
            EXPECT_NE(widget, nullptr) << name.toStdString();
            if (widget) widget->installEventFilter(this);
        }
    }
    QStringList disabled, enabled;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // EnabledChange is delivered after the state has changed, so isEnabled() already gives the
        // new state and picks the list to add to.
        if (event->type() == QEvent::EnabledChange) {
            auto* widget = static_cast<QWidget*>(watched);
            (widget->isEnabled() ? enabled : disabled) << widget->objectName();
        }
        // Returning false lets the widget handle the event as usual.
        return false;
    }
};

class ArchiveWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A reply time-out of 1000 ms; the disconnect test checks that the reading ends well
        // inside it.
        LinkTiming timing;
        timing.tcpReplyTimeoutMs = 1000;
        state.Link.setTiming(timing);
        windows = ConnectToSimulator(state, simulator, SimulatorLink::Tcp, dir.path());
        ASSERT_TRUE(windows);
        // The current-data read must succeed before any archive reading; the read buttons are then
        // enabled as that read leaves them.
        ASSERT_TRUE(ReadCurrentDataInto(form()));
        // As the current-data read leaves them: every archive has records to read.
        for (const char* name : { "Button2", "Button3", "Button4" })
            windows->button(name)->setEnabled(true);
    }

    void TearDown() override
    {
        // The program's windows go first, then the simulator stops.
        windows.reset();
        simulator.stop();
    }

    TForm1& form() { return windows->main(); }
    QProgressBar* bar() { return Child<QProgressBar>(form(), "ArchiveProgressBar"); }
    WindowSnapshot clockBox() { return SnapshotOf(*Child<QGroupBox>(form(), "GroupBox8")); }
    void setNumber(const KindCase& c, const QString& text) { Child<QLineEdit>(form(), c.numberEdit)->setText(text); }
    // The number of records the simulator holds in that kind's archive.
    int count(const KindCase& c) { return static_cast<int>(records(c).size()); }
    const std::vector<sim::RecordBytes>& records(const KindCase& c)
    {
        return simulator.instrument().state().archives[static_cast<std::size_t>(c.simKind)];
    }
    QByteArray reportBytes(const KindCase& c)
    {
        QFile file(dir.filePath(ArchiveReportFileName(c.kind, sim::kBuiltInSerialNumber)));
        // An empty array when there is no report file, as when a reading never started.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QByteArray expected(const KindCase& c, int first, int n)
    {
        return ExpectedReport(c.simKind, records(c), first, n, sim::kBuiltInSerialNumber, 2, 2);
    }

    TemporaryWorkingDir dir;
    AppState state;
    MessageRecorder messages;
    sim::Simulator simulator { FrozenScenario() };
    std::unique_ptr<ProgramWindows> windows;
};

class ArchiveWindowKinds : public ArchiveWindow, public ::testing::WithParamInterface<KindCase> { };

TEST_P(ArchiveWindowKinds, DisablesItsControlsInOrderAndEnablesThemAgainInTheSameOrder)
{
    const KindCase& c = GetParam();
    // Typing 10 reads 11 records, so the report must hold the last 11, from count - 11 on.
    setNumber(c, "10");
    EnabledChanges changes(form(), c.disabledInOrder);

    windows->button(c.readButton)->click();
    // The reading waits on its first reply; the window is the operator's meanwhile.
    ASSERT_TRUE(state.Link.operationRunning());
    QStringList usableWhileReading;
    // keptEnabled comes first in this list, so when every disabled widget really is disabled, the
    // names collected equal keptEnabled in its own order.
    for (const QString& name : c.keptEnabled + c.disabledInOrder)
        if (form().findChild<QWidget*>(name)->isEnabled()) usableWhileReading << name;
    ASSERT_TRUE(windows->operationEnds());

    EXPECT_EQ(changes.disabled, c.disabledInOrder);
    EXPECT_EQ(changes.enabled, c.disabledInOrder);
    EXPECT_EQ(usableWhileReading, c.keptEnabled);
    EXPECT_EQ(reportBytes(c), expected(c, count(c) - 11, 11));
    EXPECT_EQ(form().panelText(1), "Данные сохранены в файл: " + dir.filePath(ArchiveReportFileName(c.kind, 1234)));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" | ").toStdString();
}

TEST_P(ArchiveWindowKinds, AbortDuringAnExchangeLetsItFinishThenStops)
{
    const KindCase& c = GetParam();
    const int start = 0;
    // count - 1 asks for every record, from index 0; each reply is delayed 30 ms so the abort
    // lands in the middle of the reading.
    setNumber(c, QString::number(count(c) - 1));
    simulator.faults().replyDelayMs = 30;

    windows->button(c.readButton)->click();
    // Over TCP the reading waits nowhere but on a reply: whenever the test runs, an exchange is under way.
    ASSERT_TRUE(RunEventsUntil([&] { return IndexUnderWay(form()) >= start + 3; }, 10000));
    // The loop has waited, up to 10 s, until record 3 or a later one is under way.
    const int indexAtAbort = IndexUnderWay(form());
    windows->button(c.abortButton)->click();
    ASSERT_TRUE(windows->operationEnds());

    EXPECT_TRUE(state.AbortRequested);
    // The record under way when the abort came is read and reported; no other after it.
    const int read = indexAtAbort - start + 1;
    // An abort while record 5 is under way gives 6 records, 0 to 5.
    EXPECT_EQ(reportBytes(c), expected(c, start, read));
    EXPECT_EQ(form().panelText(1), "Данные сохранены в файл: " + dir.filePath(ArchiveReportFileName(c.kind, 1234)));
    EXPECT_TRUE(windows->button(c.readButton)->isEnabled());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Kinds, ArchiveWindowKinds, ::testing::ValuesIn(kKinds), KindName);

TEST_F(ArchiveWindow, ProgressBarMovesWithTheRecordsAndEndsReset)
{
    const KindCase& hourly = kKinds[0];
    setNumber(hourly, "60");
    simulator.faults().replyDelayMs = 4; // the reading lasts several of the bar's repaint intervals
    QList<int> values;
    int maximum = 0;
    bool shownWhileReading = false;
    EXPECT_TRUE(bar()->isHidden()) << "no bar while nothing is read";
    // Every 5 ms while the link runs, notes the bar's maximum, whether it is shown, and each value
    // that differs from the last one noted, so values counts the bar's moves.
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (!state.Link.operationRunning()) return;
        maximum = bar()->maximum();
        shownWhileReading = shownWhileReading || !bar()->isHidden();
        if (values.isEmpty() || values.back() != bar()->value()) values << bar()->value();
    });
    sampler.start(5);

    ASSERT_TRUE(windows->clickAndWait("Button2"));
    sampler.stop();

    // Typing 60 reads 61 records, and the bar's maximum is that count.
    EXPECT_EQ(maximum, 61);
    ASSERT_GE(values.size(), 3) << "the bar should move more than once during the reading";
    // The bar never moves backwards.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_GT(values.back(), values.front());
    // QProgressBar::reset() leaves the value at minimum - 1.
    EXPECT_EQ(bar()->value(), bar()->minimum() - 1) << "reset at the end";
    EXPECT_TRUE(shownWhileReading);
    EXPECT_TRUE(bar()->isHidden()) << "gone again at the end";
    EXPECT_EQ(reportBytes(hourly), expected(hourly, count(hourly) - 61, 61));
}

TEST_F(ArchiveWindow, ANumberThatIsNoIntegerChangesNothing)
{
    const KindCase& daily = kKinds[1];
    // "12a" is refused with one message before any control is disabled or any file is written.
    setNumber(daily, "12a");
    EnabledChanges changes(form(), daily.disabledInOrder);

    ASSERT_TRUE(windows->clickAndWait("Button3"));

    EXPECT_EQ(messages.texts(), QStringList { "Ошибка ввода числа записей!" });
    EXPECT_TRUE(changes.disabled.isEmpty());
    EXPECT_TRUE(reportBytes(daily).isEmpty());
}

TEST_F(ArchiveWindow, DisconnectingDuringAReadingEndsItWithTheRecordsReadReported)
{
    const KindCase& hourly = kKinds[0];
    setNumber(hourly, QString::number(count(hourly) - 1));
    simulator.faults().replyDelayMs = 20;

    windows->button("Button2")->click();
    ASSERT_TRUE(RunEventsUntil([&] { return IndexUnderWay(form()) >= 5; }, 10000));
    const int indexAtDisconnect = IndexUnderWay(form());
    // Disconnect is triggered while record 5 or a later one is under way.
    windows->action("Disconnect")->trigger();

    // Over at the next turns of the event loop, not after the reply time-out.
    ASSERT_TRUE(RunEventsUntil([&] { return !state.Link.operationRunning(); }, 500));
    // 500 ms is half the reply time-out set in SetUp, so the disconnect itself, not a time-out,
    // has to end the reading.
    EXPECT_TRUE(windows->disconnectedMenu());
    // The exchange cut short is no record: the run ends just before it, whole.
    EXPECT_EQ(reportBytes(hourly), expected(hourly, 0, indexAtDisconnect));
    // Unlike an abort, a disconnect during record 7 reports records 0 to 6 only. A value below the
    // minimum shows that the bar was reset.
    EXPECT_TRUE(bar()->value() < bar()->minimum());
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(" | ").toStdString();
}

TEST_F(ArchiveWindow, AnotherOperationCannotStartWhileAReadingRuns)
{
    const KindCase& monthly = kKinds[2];
    setNumber(monthly, "5");
    simulator.faults().replyDelayMs = 20;
    const WindowSnapshot clockBefore = clockBox();

    windows->button("Button4")->click();
    // An index of 0 or more means the first exchange has begun.
    ASSERT_TRUE(RunEventsUntil([&] { return IndexUnderWay(form()) >= 0; }, 10000));
    // The clock box stays usable during a monthly reading, but its read must wait its turn.
    windows->button("ReadTime_Button")->click();
    // The busy message comes from the handler itself, since the disabled button is bypassed here.
    form().Button3Click(); // the daily reading, its button disabled meanwhile
    EXPECT_EQ(messages.texts(), (QStringList { ExchangeBusyMessage(), ExchangeBusyMessage() }));
    ASSERT_TRUE(windows->operationEnds());

    // Still two messages after the reading: the refused operations are not queued to run later.
    EXPECT_EQ(messages.texts().size(), 2);
    EXPECT_EQ(reportBytes(monthly), expected(monthly, count(monthly) - 6, 6));
    // The clock box looks as it did before, so the refused time read changed nothing in it.
    EXPECT_EQ(clockBox(), clockBefore);
    QFile daily(dir.filePath(ArchiveReportFileName(ArchiveKind::Daily, 1234)));
    EXPECT_FALSE(daily.exists());
}

} // namespace
