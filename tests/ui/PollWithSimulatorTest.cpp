// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ArchiveWindowSupport.h"
#include "common/MessageRecorder.h"
#include "common/ProgramWindows.h"
#include "common/SimulatorWindows.h"
#include "common/TemporaryWorkingDir.h"
#include "link/FrameObserver.h"
#include "sim/Simulator.h"
#include "ui/ArchiveChart.h"
#include "ui/TrendWindow.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

// "Опрос" and "График" against the simulated instrument over Modbus TCP: the
// poll feeds the labels and the trend, stops when it must, and shares the
// link with the operations pressed while it runs; the chart button follows
// the archive reading.

namespace {

// The function code of every request the link sends, in order.
class RequestLog : public FrameObserver {
public:
    void frameSeen(const FrameRecord& frame) override
    {
        if (frame.direction == FrameDirection::Sent && frame.bytes.size() > 7) functions.push_back(frame.bytes[7]);
    }
    std::vector<int> functions;
};

constexpr int kCurrentData = Modbus::ReadInputRegisters;
constexpr int kReadHolding = Modbus::ReadHoldingRegisters;
constexpr int kHourlyRecord = Modbus::ReadHourlyRecord;

class PollWithSimulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        QLocale::setDefault(QLocale::c());
        LinkTiming timing;
        timing.tcpReplyTimeoutMs = 400;
        state.Link.setTiming(timing);
        state.Link.attachObserver(&log);
        windows = ConnectToSimulator(state, simulator, SimulatorLink::Tcp, dir.path());
        ASSERT_TRUE(windows);
        form1 = &windows->main();
        form1->setPollPeriodMs(kPeriodMs);
    }
    void TearDown() override
    {
        windows.reset();
        state.Link.detachObserver(&log);
        simulator.stop();
    }

    QPushButton* button(const char* name) { return windows->button(name); }
    QString text(const char* name)
    {
        if (auto* label = Child<QLabel>(*form1, name)) return label->text();
        return Child<QLineEdit>(*form1, name)->text();
    }
    std::size_t points() { return form1->hasTrendWindow() ? form1->trendWindow().points().size() : 0; }
    bool pollsReach(std::size_t count, int timeoutMs = 10000)
    {
        return QTest::qWaitFor([&] { return points() >= count; }, timeoutMs);
    }
    // The poll's exchange is under way (the link is held and the poll has begun).
    bool pollExchangeUnderWay()
    {
        return QTest::qWaitFor([&] { return state.Link.operationRunning() && form1->polling(); }, 3000);
    }
    int count(int function) const
    {
        return static_cast<int>(std::count(log.functions.begin(), log.functions.end(), function));
    }

    static constexpr int kPeriodMs = 20;
    TemporaryWorkingDir dir;
    AppState state;
    MessageRecorder messages;
    RequestLog log;
    sim::Simulator simulator { archivewindow::FrozenScenario(60) };
    std::unique_ptr<ProgramWindows> windows;
    TForm1* form1 = nullptr;
};

TEST_F(PollWithSimulator, TwentyPollsFillTheLabelsAndTheTrendUntilPressedAgain)
{
    ASSERT_TRUE(button("Poll_Button")->isEnabled());
    button("Poll_Button")->click();
    EXPECT_TRUE(form1->polling());
    ASSERT_TRUE(pollsReach(20));
    EXPECT_TRUE(form1->trendWindow().isVisible());
    EXPECT_EQ(text("Label6"), "Зав. номер: " + QString::number(simulator.serialNumber(0)));
    EXPECT_TRUE(text("Label1").startsWith("Расход: "));
    EXPECT_TRUE(button("Button2")->isEnabled()) << "the archive counts came with the polls";
    EXPECT_TRUE(form1->windowTitle().endsWith("зав. номер " + QString::number(simulator.serialNumber(0))));

    button("Poll_Button")->click();
    EXPECT_FALSE(form1->polling());
    EXPECT_FALSE(button("Poll_Button")->isChecked());
    ASSERT_TRUE(windows->operationEnds());
    EXPECT_EQ(form1->panelText(1), "Данные считаны");
    const int sent = count(kCurrentData);
    QTest::qWait(10 * kPeriodMs);
    EXPECT_EQ(count(kCurrentData), sent) << "no poll after the second press";
    EXPECT_EQ(static_cast<int>(points()), sent);
    EXPECT_TRUE(messages.texts().isEmpty());
}

TEST_F(PollWithSimulator, AClockReadPressedDuringAPollsExchangeWaitsForItAndASecondClickIsRefused)
{
    simulator.faults().replyDelayMs = 60; // each exchange takes a while
    // Long enough between polls for the clock read's status to be seen before the next poll's.
    form1->setPollPeriodMs(400);
    button("Poll_Button")->click();
    ASSERT_TRUE(pollExchangeUnderWay());
    const int pollsBefore = count(kCurrentData);
    button("ReadTime_Button")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << "the read is not refused";
    // A second operation while the first still waits for its turn is refused as ever.
    button("Button5")->click();
    EXPECT_EQ(messages.texts(), QStringList { "Идет обмен с прибором. Дождитесь его окончания." });
    ASSERT_TRUE(QTest::qWaitFor([&] { return form1->panelText(1).startsWith("Данные считаны. Расхождение: "); }, 5000))
        << form1->panelText(1).toStdString();
    EXPECT_EQ(text("Year_Edit"), "2024");
    // The clock was read right after the poll's exchange, before any later poll.
    const auto clock = std::find(log.functions.begin(), log.functions.end(), kReadHolding);
    ASSERT_NE(clock, log.functions.end());
    EXPECT_EQ(std::count(log.functions.begin(), clock, kCurrentData), pollsBefore);
    EXPECT_TRUE(form1->polling()) << "the poll goes on";
    ASSERT_TRUE(pollsReach(points() + 2));
}

TEST_F(PollWithSimulator, AnArchiveReadingPressedMidPollRunsWholeAndNoPollCutsIn)
{
    simulator.faults().replyDelayMs = 5;
    button("Poll_Button")->click();
    ASSERT_TRUE(pollsReach(1));
    Child<QLineEdit>(*form1, "HourNum_Edit")->setText("40");
    ASSERT_TRUE(pollExchangeUnderWay());
    button("Button2")->click();
    EXPECT_TRUE(messages.texts().isEmpty()) << "the reading is not refused";
    ASSERT_TRUE(QTest::qWaitFor([&] { return count(kHourlyRecord) == 41; }, 10000)) << count(kHourlyRecord);
    // The poll resumes after the reading.
    const auto lastRecord
        = [&] { return std::find(log.functions.rbegin(), log.functions.rend(), kHourlyRecord).base(); };
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return std::count(lastRecord(), log.functions.end(), kCurrentData) >= 2; }, 5000));
    // From the reading's first request to its last, no current-data poll went out.
    const auto first = std::find(log.functions.begin(), log.functions.end(), kHourlyRecord);
    EXPECT_EQ(std::count(first, lastRecord(), kCurrentData), 0);
    EXPECT_EQ(QDir(dir.path()).entryList({ "*.txt" }).size(), 1) << "the reading's report";
    EXPECT_TRUE(button("HourChart_Button")->isEnabled());
    EXPECT_TRUE(messages.texts().isEmpty());
}

// The number after "Всего записей:" in an archive box's label.
QString RecordsInLabel(const QString& label)
{
    return label.section(':', 1);
}

TEST_F(PollWithSimulator, PollsKeepTheCountsTheOperatorTypedAndASingleReadingSetsThemAgain)
{
    button("Poll_Button")->click();
    ASSERT_TRUE(pollsReach(1));
    auto* hours = Child<QLineEdit>(*form1, "HourNum_Edit");
    auto* days = Child<QLineEdit>(*form1, "DayNum_Edit");
    const QString hourRecords = RecordsInLabel(text("HourNum_Label"));
    const QString dayRecords = RecordsInLabel(text("DayNum_Label"));
    ASSERT_NE(hourRecords, "48");
    EXPECT_EQ(hours->text(), hourRecords);

    // The operator types over the hourly count; the program's own setting of the daily one is no edit.
    form1->show();
    QApplication::setActiveWindow(form1);
    hours->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([hours] { return hours->hasFocus(); }, 1000));
    hours->selectAll();
    QTest::keyClicks(hours, "48");
    days->setText("7");
    ASSERT_TRUE(pollsReach(points() + 3));
    EXPECT_EQ(hours->text(), "48") << "a poll never overwrites what the operator typed";
    EXPECT_EQ(days->text(), dayRecords) << "a field the operator left alone follows the polls";
    EXPECT_EQ(RecordsInLabel(text("HourNum_Label")), hourRecords) << "the label is still refreshed";

    // Deleting a digit is an edit too.
    QTest::keyClick(hours, Qt::Key_Backspace);
    ASSERT_TRUE(pollsReach(points() + 2));
    EXPECT_EQ(hours->text(), "4");

    button("Poll_Button")->click();
    ASSERT_TRUE(windows->operationEnds());
    ASSERT_TRUE(windows->clickAndWait("Button1"));
    EXPECT_EQ(hours->text(), hourRecords) << "a single reading sets every count";

    // Once set by the reading, the count follows the polls again.
    hours->setText("3");
    button("Poll_Button")->click();
    ASSERT_TRUE(pollsReach(points() + 2));
    EXPECT_EQ(hours->text(), hourRecords);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(PollWithSimulator, ADisconnectStopsThePoll)
{
    button("Poll_Button")->click();
    ASSERT_TRUE(pollsReach(3));
    windows->action("Disconnect")->trigger();
    EXPECT_FALSE(form1->polling());
    EXPECT_FALSE(button("Poll_Button")->isChecked());
    EXPECT_FALSE(button("Poll_Button")->isEnabled());
    const int sent = count(kCurrentData);
    QTest::qWait(10 * kPeriodMs);
    EXPECT_EQ(count(kCurrentData), sent);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
    EXPECT_EQ(form1->windowTitle(), "МИРАТ ModBus");
}

TEST_F(PollWithSimulator, AFailedReadStopsThePollWithItsMessage)
{
    button("Poll_Button")->click();
    ASSERT_TRUE(pollsReach(2));
    simulator.faults().dropEvery = 1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form1->polling(); }, 5000));
    EXPECT_EQ(messages.texts(), QStringList { "Устройство не отвечает!" });
    EXPECT_EQ(form1->panelText(1), "Ошибка чтения");
    EXPECT_FALSE(button("Poll_Button")->isChecked());
    EXPECT_TRUE(button("Poll_Button")->isEnabled()) << "still connected: the operator may poll again";
    const int sent = count(kCurrentData);
    QTest::qWait(10 * kPeriodMs);
    EXPECT_EQ(count(kCurrentData), sent);
}

TEST_F(PollWithSimulator, TheWindowClosedWhilePollingEndsEverythingQuietly)
{
    simulator.faults().replyDelayMs = 60;
    button("Poll_Button")->click();
    ASSERT_TRUE(pollExchangeUnderWay());
    button("ReadTime_Button")->click(); // waits for the poll's exchange
    form1->close();
    EXPECT_FALSE(form1->polling());
    ASSERT_TRUE(windows->operationEnds(3000));
    const int sent = static_cast<int>(log.functions.size());
    // The windows go while nothing more may be sent; the link outlives them.
    windows.reset();
    QTest::qWait(200);
    EXPECT_EQ(static_cast<int>(log.functions.size()), sent);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('|').toStdString();
}

TEST_F(PollWithSimulator, TheWindowDestroyedWhileAnOperationWaitsForThePoll)
{
    simulator.faults().replyDelayMs = 60;
    button("Poll_Button")->click();
    ASSERT_TRUE(pollExchangeUnderWay());
    button("ReadTime_Button")->click();
    const int sent = static_cast<int>(log.functions.size());
    windows.reset();
    // The waiting read wakes to find the window gone, and sends nothing.
    QTest::qWait(200);
    EXPECT_EQ(static_cast<int>(log.functions.size()), sent);
    EXPECT_FALSE(state.Link.operationRunning());
}

TEST_F(PollWithSimulator, TheChartButtonOpensTheRecordsJustRead)
{
    for (const char* chart : { "HourChart_Button", "DayChart_Button", "MonthChart_Button" })
        EXPECT_FALSE(button(chart)->isEnabled()) << chart << ": nothing read yet";
    ASSERT_TRUE(windows->clickAndWait("Button1"));
    Child<QLineEdit>(*form1, "HourNum_Edit")->setText("30");
    ASSERT_TRUE(windows->clickAndWait("Button2"));
    ASSERT_TRUE(button("HourChart_Button")->isEnabled());
    EXPECT_FALSE(button("DayChart_Button")->isEnabled());
    button("HourChart_Button")->click();
    ArchiveChart* chart = form1->archiveChart(ArchiveKind::Hourly);
    ASSERT_NE(chart, nullptr);
    EXPECT_TRUE(chart->isVisible());
    EXPECT_EQ(chart->series().intervals.size(), 30u);

    // A daily reading takes the store: only its own chart button stays.
    Child<QLineEdit>(*form1, "DayNum_Edit")->setText("5");
    ASSERT_TRUE(windows->clickAndWait("Button3"));
    EXPECT_FALSE(button("HourChart_Button")->isEnabled());
    EXPECT_TRUE(button("DayChart_Button")->isEnabled());
    EXPECT_TRUE(messages.texts().isEmpty());
}

} // namespace
