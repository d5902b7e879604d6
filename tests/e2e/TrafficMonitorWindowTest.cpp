// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/ArchiveWindowSupport.h"
#include "common/MessageRecorder.h"
#include "common/ProgramWindows.h"
#include "common/SimulatorWindows.h"
#include "common/TemporaryWorkingDir.h"
#include "sim/Simulator.h"
#include "ui/TrafficMonitor.h"

#include <QAction>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

// "Монитор обмена" opened from the program's menu while the window reads an
// archive from a simulated instrument that drops requests and damages replies:
// every frame is listed in the order it went, with its round trip, the lost
// ones as "нет ответа".

using namespace archivewindow;

namespace {

constexpr SerialTimeouts kFastMonitoredSerial { 40, 1, 120, 10, 100 };

int CountContaining(const QStringList& lines, const QString& text)
{
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); }));
}

} // namespace

TEST(TrafficMonitorFromTheMenu, ShowsAReadingsDropsAndBadCrcsInOrder)
{
    TemporaryWorkingDir dir;
    ASSERT_TRUE(dir.isValid());
    AppState state;
    MessageRecorder messages;
    sim::Simulator simulator(FrozenScenario());
    LinkTiming timing;
    timing.serial = kFastMonitoredSerial;
    state.Link.setTiming(timing);
    std::unique_ptr<ProgramWindows> windows = ConnectToSimulator(state, simulator, SimulatorLink::Pty, dir.path());
    ASSERT_TRUE(windows);
    state.ConnectionSettings.Delay = 0;
    TForm1& form = windows->main();
    ASSERT_TRUE(ReadCurrentDataInto(form));
    windows->button("Button2")->setEnabled(true); // as the current-data read leaves it

    QAction* item = form.findChild<QAction*>(QStringLiteral("TrafficMonitor1"));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "&Монитор обмена");
    item->trigger();
    TrafficMonitor* monitor = form.trafficMonitor();
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(monitor->isVisible());
    EXPECT_TRUE(monitor->listening());

    const sim::MeterStats before = simulator.totalStats();
    simulator.faults().dropEvery = 4;
    simulator.faults().corruptCrcEvery = 5;
    Child<QLineEdit>(form, "HourNum_Edit")->setText(QStringLiteral("20"));
    windows->button("Button2")->click();
    ASSERT_TRUE(state.Link.operationRunning());
    ASSERT_TRUE(windows->operationEnds());
    ASSERT_TRUE(QTest::qWaitFor([&] { return monitor->heldFrameCount() == 0; }, 2000));

    const sim::MeterStats stats = simulator.totalStats();
    const QStringList lines = monitor->model().lines();
    ASSERT_GT(stats.drops, before.drops);
    ASSERT_GT(stats.badCrcs, before.badCrcs);
    EXPECT_EQ(CountContaining(lines, QStringLiteral(" → COM")), static_cast<int>(stats.requests - before.requests));
    EXPECT_EQ(CountContaining(lines, QStringLiteral(" × COM")), static_cast<int>(stats.drops - before.drops));
    EXPECT_EQ(CountContaining(lines, QStringLiteral("ошибка CRC")), static_cast<int>(stats.badCrcs - before.badCrcs));

    static const QRegularExpression replyTime(QStringLiteral(R"(ответ через \d+ мс)"));
    static const QRegularExpression noReply(QStringLiteral(R"(! нет ответа за \d+ мс)"));
    bool requestOpen = false;
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        if (line.contains(QStringLiteral(" → COM"))) {
            EXPECT_FALSE(requestOpen) << "two requests without a line between";
            requestOpen = true;
        } else if (line.contains(QStringLiteral(" ← COM"))) {
            EXPECT_TRUE(requestOpen);
            EXPECT_TRUE(replyTime.match(line).hasMatch());
            requestOpen = false;
        } else {
            EXPECT_TRUE(noReply.match(line).hasMatch());
            requestOpen = false;
        }
    }

    // Closed and opened again from the menu: the same window, its list kept, listening again.
    monitor->close();
    EXPECT_FALSE(monitor->listening());
    item->trigger();
    EXPECT_EQ(form.trafficMonitor(), monitor);
    EXPECT_TRUE(monitor->listening());
    EXPECT_EQ(monitor->model().lines(), lines);
}
