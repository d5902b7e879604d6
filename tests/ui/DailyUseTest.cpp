// SPDX-License-Identifier: GPL-3.0-or-later
#include "InstrumentWindowFixture.h"
#include "common/WriteProtection.h"
#include "instrument/ComputerClock.h"
#include "ui/AfterFirstPaint.h"
#include "ui/Application.h"
#include "ui/DesktopServices.h"
#include "ui/StatusPanel.h"
#include "ui/TrendWindow.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QKeySequence>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>

// The main window in daily use: its title and icon, the keyboard, fields and
// panels that show their whole text, the reports folder, the computer's clock.

namespace {

// Fixture over the instrument window that adds a reader turning the clock box back into a record,
// so tests can compare what the fields show with the computer's clock.
class DailyUse : public InstrumentWindow {
protected:
    // The clock record the clock box's fields show.
    ClockData fieldsClock()
    {
        // Each field goes through toInt, so an empty or non-numeric field gives 0 instead of
        // failing; the casts narrow the values to the record's 16-bit members.
        ClockData shown;
        shown.Hour = static_cast<std::int16_t>(text("Hour_Edit").toInt());
        shown.Minute = static_cast<std::int16_t>(text("Min_Edit").toInt());
        shown.Second = static_cast<std::int16_t>(text("Sec_Edit").toInt());
        shown.Day = static_cast<std::int16_t>(text("Day_Edit").toInt());
        shown.Month = static_cast<std::int16_t>(text("Month_Edit").toInt());
        shown.Year = static_cast<std::int16_t>(text("Year_Edit").toInt());
        // The day of the week is the combo box's row index, not its text, so the record matches
        // only while the list's order follows the record's numbering; a list with no current row
        // gives -1.
        shown.DayOfWeek = static_cast<std::int16_t>(list("DayOfWeek_ComboBox")->currentIndex());
        return shown;
    }
};

// Gives the Alt shortcut Qt derives from an ampersand-marked label, as text: "&Выход" yields
// "Alt+В", and a label with no marked letter yields an empty string, which the menu test counts as
// a failure.
QString Mnemonic(const QString& text)
{
    return QKeySequence::mnemonic(text).toString();
}

TEST_F(DailyUse, TheTitleNamesTheProgramAndOnceKnownTheInstrument)
{
    // With no serial number set, the title is the program name alone.
    EXPECT_EQ(form1->windowTitle(), "МИРАТ ModBus");
    form1->setInstrumentSerial(1234);
    EXPECT_EQ(form1->windowTitle(), "МИРАТ ModBus — зав. номер 1234");
    // Zero must not be taken as "no instrument"; only clearInstrumentSerial removes the suffix.
    form1->setInstrumentSerial(0); // a serial number like any other
    EXPECT_EQ(form1->windowTitle(), "МИРАТ ModBus — зав. номер 0");
    form1->clearInstrumentSerial();
    EXPECT_EQ(form1->windowTitle(), "МИРАТ ModBus");
    // The program's icon at the sizes desktops ask for.
    const QIcon icon = ProgramIcon();
    // Both checks are needed: availableSizes proves the icon has an image at that size, and pixmap
    // proves it comes back at exactly that size.
    for (const int size : { 16, 24, 32, 48, 64, 128, 256 }) {
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
        EXPECT_EQ(icon.pixmap(size, size).size(), QSize(size, size)) << size;
    }
}

TEST_F(DailyUse, WorkThatCanWaitRunsOnceJustAfterTheWindowFirstPaints)
{
    QWidget window;
    int runs = 0;
    bool paintedBefore = false;
    bool painted = false;
    // An event filter that only watches: it sets the flag on any Paint event and returns false, so
    // the window still paints normally.
    struct PaintSeen : QObject {
        bool& seen;
        explicit PaintSeen(bool& flag)
            : seen(flag)
        {
        }
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint) seen = true;
            return false;
        }
    } seen(painted);
    window.installEventFilter(&seen);
    // The callback records whether a paint had already been seen when it ran, which tells "after
    // the first paint" apart from "right after show".
    AfterFirstPaint(window, [&] {
        ++runs;
        paintedBefore = painted;
    });
    // A short wait while the window is hidden: had AfterFirstPaint run the work at once or on a
    // plain timer, runs would already be 1 here.
    QTest::qWait(20);
    EXPECT_EQ(runs, 0) << "nothing before the window shows";
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 2000));
    EXPECT_TRUE(paintedBefore);
    // A queued update and a direct repaint both cause more paints; runs staying at 1 shows that
    // later paints do not run the work again.
    window.update();
    window.repaint();
    QTest::qWait(20);
    EXPECT_EQ(runs, 1);
}

// Top-level keys must differ across the whole bar, while item keys must differ only within their
// own menu, so the same letter may appear in two menus. Separators carry no text and are skipped.
TEST_F(DailyUse, EveryMenuEntryHasItsOwnMnemonic)
{
    QMenuBar* bar = form1->menuBar();
    QStringList topLevel;
    for (QAction* action : bar->actions()) {
        const QString key = Mnemonic(action->text());
        EXPECT_FALSE(key.isEmpty()) << action->text().toStdString();
        EXPECT_FALSE(topLevel.contains(key)) << action->text().toStdString();
        topLevel << key;
        if (QMenu* menu = action->menu()) {
            QStringList inMenu;
            for (QAction* item : menu->actions()) {
                if (item->isSeparator()) continue;
                const QString itemKey = Mnemonic(item->text());
                EXPECT_FALSE(itemKey.isEmpty()) << item->text().toStdString();
                EXPECT_FALSE(inMenu.contains(itemKey)) << item->text().toStdString();
                inMenu << itemKey;
            }
        }
    }
    // The list follows the menu bar's order, so moving a menu changes this expectation too.
    EXPECT_EQ(topLevel, (QStringList { "Alt+Ф", "Alt+У", "Alt+Р", "Alt+С", "Alt+П" }));
    EXPECT_EQ(windows->action("Exit1")->text(), "&Выход");
    EXPECT_EQ(windows->action("OpenReports1")->text(), "&Открыть папку отчётов");
}

TEST_F(DailyUse, EnterPressesTheFocusedButton)
{
    form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form1));
    // Both the main Return key and the keypad Enter must press the button; the flag is reset on
    // each round so the first key's effect cannot hide a failure of the second.
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter }) {
        state.AbortRequested = false;
        // Button8 sets state.AbortRequested when clicked, which is how the press is seen.
        QPushButton* abort = button("Button8");
        abort->setFocus();
        ASSERT_TRUE(abort->hasFocus());
        QSignalSpy clicked(abort, &QPushButton::clicked);
        QTest::keyClick(abort, key);
        EXPECT_EQ(clicked.count(), 1) << key;
        EXPECT_TRUE(state.AbortRequested) << key;
    }
}

TEST_F(DailyUse, TabGoesThroughTheBoxesInReadingOrder)
{
    // Everything enabled, as after a connection and the reads.
    for (QWidget* widget : form1->findChildren<QWidget*>())
        widget->setEnabled(true);
    form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form1));
    button("Button1")->setFocus();

    // The expected reading order of the group boxes; the boxes visited must match it exactly.
    const QStringList boxes
        = { "GroupBox1", "GroupBox6", "GroupBox7", "GroupBox2", "GroupBox3", "GroupBox8", "GroupBox9" };
    // Climbs from a widget through its parents to the nearest listed box and returns that box's
    // name, or an empty string for a widget outside all of them.
    const auto boxOf = [&](const QWidget* widget) -> QString {
        for (const QWidget* w = widget; w; w = w->parentWidget())
            if (boxes.contains(w->objectName())) return w->objectName();
        return {};
    };
    // visited grows only when focus enters a box other than the last one, so staying inside a box
    // adds nothing, while leaving a box and coming back adds it twice and fails the comparison.
    QStringList visited { boxOf(QApplication::focusWidget()) };
    QStringList fields;
    // The 80-step bound ends the loop even if Button11 is never reached, for instance when the tab
    // chain cycles without it.
    for (int step = 0; step < 80; ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        fields << focused->objectName();
        if (visited.last() != boxOf(focused)) visited << boxOf(focused);
        if (focused->objectName() == "Button11") break;
    }
    EXPECT_EQ(visited, boxes);
    // Within a box the fields come before its buttons, top to bottom.
    EXPECT_LT(fields.indexOf("HourNum_Edit"), fields.indexOf("Button2"));
    EXPECT_LT(fields.indexOf("Year_Edit"), fields.indexOf("ComputerTime_Button"));
    EXPECT_LT(fields.indexOf("Edit7"), fields.indexOf("ReadConf_Button"));
}

TEST_F(DailyUse, AFieldShowsTheStartOfALongNumber)
{
    form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form1));
    QLineEdit* field = edit("Edit11");
    field->setText("0.0120000001043081");
    // Right after setText the cursor is at 0, so the field scrolls to show the first digits rather
    // than the last.
    EXPECT_EQ(field->cursorPosition(), 0);

    // What shows is what a field holding only the start shows.
    QLineEdit start;
    start.setFont(field->font());
    start.resize(field->size());
    start.setText("0.0120");
    start.setCursorPosition(0);
    const QImage shown = field->grab().toImage();
    const QImage expected = start.grab().toImage();
    // Inside the frame, whose colour follows the window's activity.
    const QRect text(3, 3, field->fontMetrics().horizontalAdvance("0.012"), field->height() - 6);
    EXPECT_EQ(shown.copy(text).convertToFormat(QImage::Format_RGB32),
        expected.copy(text).convertToFormat(QImage::Format_RGB32));

    // While the operator types, the cursor stays where the typing is.
    QLineEdit* typed = edit("Edit5");
    typed->clear();
    typed->setFocus();
    QTest::keyClicks(typed, "12.5");
    // Typing "12.5" leaves the cursor at 4, after the last character, so the move to 0 applies to
    // text the program sets, not to what the operator types.
    EXPECT_EQ(typed->cursorPosition(), 4);
}

TEST_F(DailyUse, TheExchangePanelHoldsItsLongestTextAndTheBarStillFits)
{
    auto* panel = Child<StatusPanel>(*form1, "StatusPanel2");
    ASSERT_NE(panel, nullptr);
    // Every text the exchange panel shows, the long error texts included; each one must fit
    // without being cut.
    for (const char* text : { "Передача запроса", "Ожидание ответа", "Принято 256 байт", "Получено байт: 260",
             "Неправильный идентификатор пакета!", "Неправильный идентификатор протокола!",
             "Неправильный идентификатор устройства!", "Неправильная длина пакета!" }) {
        form1->setPanelText(2, QString::fromUtf8(text));
        EXPECT_TRUE(panel->showsWholeText()) << text;
    }
    // With the archive's progress bar shown, every panel still lies inside the window.
    auto* bar = Child<QProgressBar>(*form1, "ArchiveProgressBar");
    bar->setVisible(true);
    // Showing the bar starts a new layout of the status bar; the wait lasts until the bar has
    // moved right of the exchange panel, for up to a second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->x() > panel->x(); }, 1000)) << "the status bar is laid out again";
    for (QWidget* widget : std::initializer_list<QWidget*> {
             Child<QWidget>(*form1, "StatusPanel0"), Child<QWidget>(*form1, "StatusPanel1"), panel, bar }) {
        // Each widget's left and right edges must lie within the status bar's width, so the bar
        // pushes no panel off the window.
        const QRect place = widget->geometry();
        EXPECT_GE(place.left(), 0) << widget->objectName().toStdString();
        EXPECT_LE(place.right(), form1->statusBar()->width()) << widget->objectName().toStdString();
    }
    // The first panel's width is checked exactly, the second panel's only against a lower bound of
    // 120.
    EXPECT_EQ(Child<QWidget>(*form1, "StatusPanel0")->width(), 250);
    EXPECT_GE(Child<QWidget>(*form1, "StatusPanel1")->width(), 120);
}

TEST_F(DailyUse, AHeaderFaultOverTcpShowsWhole)
{
    // The instrument answers with another transaction identifier.
    ScriptedTcpServer server([](QTcpSocket& client, const QByteArray& request) {
        // The good answer is built from the PDU, which starts after the 7-byte TCP header;
        // flipping the low seven bits of the reply's first byte makes its transaction identifier
        // differ from the request's.
        QByteArray reply = TcpReplyTo(request, GoodInstrument(request.mid(7)));
        reply[0] = static_cast<char>(reply[0] ^ 0x7F);
        client.write(reply);
    });
    connectTcp(server);
    click("Button1");
    EXPECT_EQ(form1->panelText(2), "Неправильный идентификатор пакета!");
    EXPECT_TRUE(Child<StatusPanel>(*form1, "StatusPanel2")->showsWholeText());
}

TEST_F(DailyUse, ALongStatusLeavesOutItsMiddleAndShowsWholeAsATip)
{
    auto* panel = Child<StatusPanel>(*form1, "StatusPanel1");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form1));
    // Waits for the status bar's layout to give the panel its real, narrower width; before that,
    // even a long text might still fit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->width() < 400; }, 1000)) << "the status bar is laid out";
    // Sixty 'x' characters make the path far longer than the panel can show.
    const QString path = "Данные сохранены в файл: /home/operator/" + QString(60, 'x') + "/ZIMRAarchH1234.txt";
    form1->setPanelText(1, path);
    // panelText gives back the full text even while the panel shows it shortened.
    EXPECT_EQ(form1->panelText(1), path);
    EXPECT_FALSE(panel->showsWholeText());
    EXPECT_EQ(panel->toolTip(), path);
    // A short text clears the tooltip again, so no full path from an earlier text is left behind.
    form1->setPanelText(1, "Данные считаны");
    EXPECT_TRUE(panel->showsWholeText());
    EXPECT_TRUE(panel->toolTip().isEmpty());
}

// Replaces the desktop hooks with recorders for as long as it lives: it collects the URLs opened
// and the folders the dialog starts in, and makes the dialog return answer. The destructor puts
// back the hooks that were installed before.
class DesktopRequests {
public:
    DesktopRequests()
    {
        // The setters return the hook they replace; keeping that hook lets the destructor restore
        // it exactly.
        previousOpen_ = SetOpenUrlHook([this](const QUrl& url) {
            opened << url;
            return openSucceeds;
        });
        previousChoose_ = SetChooseFolderHook([this](const QString&, const QString& start) {
            startedAt << start;
            return answer;
        });
    }
    ~DesktopRequests()
    {
        SetOpenUrlHook(std::move(previousOpen_));
        SetChooseFolderHook(std::move(previousChoose_));
    }
    QList<QUrl> opened;
    QStringList startedAt;
    // The folder the dialog answers with; an empty answer stands for a cancelled dialog.
    QString answer;
    // What the open hook reports; false makes the window treat the open as failed.
    bool openSucceeds = true;

private:
    OpenUrlHook previousOpen_;
    ChooseFolderHook previousChoose_;
};

TEST_F(DailyUse, TheMenuOpensTheReportsFolder)
{
    DesktopRequests desktop;
    windows->action("OpenReports1")->trigger();
    // Until a folder is chosen, the folder opened is the fixture's dir, and a successful open
    // shows no message.
    EXPECT_EQ(desktop.opened, QList<QUrl> { QUrl::fromLocalFile(dir.path()) });
    EXPECT_TRUE(messages.texts().isEmpty());

    desktop.openSucceeds = false;
    windows->action("OpenReports1")->trigger();
    // A failed open names the folder in its message.
    EXPECT_EQ(messages.texts(), QStringList { "Не удалось открыть папку отчётов: " + dir.path() });
}

TEST_F(DailyUse, AChosenReportsFolderTakesTheReportsAndIsKeptInItsOwnSection)
{
    QTemporaryDir reports;
    ASSERT_TRUE(reports.isValid());
    DesktopRequests desktop;
    desktop.answer = reports.path();
    windows->action("ReportsFolder1")->trigger();
    // The dialog starts in the current reports folder, which here is still the fixture's dir.
    EXPECT_EQ(desktop.startedAt, QStringList { dir.path() });
    EXPECT_EQ(form1->reportsDirectory(), reports.path());
    EXPECT_EQ(form1->panelText(1), "Отчёты сохраняются в папку: " + reports.path());

    peer.setAnswer([](const QByteArray& pdu) { return GoodInstrument(pdu); });
    connectSerial();
    click("ReadConf_Button");
    click("Button11");
    // The report goes into the chosen folder; the check on dir shows it was not also written to
    // the old one.
    const QString report = QDir(reports.path()).filePath("ZIMRA_Conf1234.txt");
    EXPECT_EQ(form1->panelText(1), "Конфигурация записана в файл: " + report);
    EXPECT_TRUE(QFile::exists(report));
    EXPECT_FALSE(QFile::exists(dir.filePath("ZIMRA_Conf1234.txt")));

    // Opening the folder now opens the chosen one.
    windows->action("OpenReports1")->trigger();
    EXPECT_EQ(desktop.opened, QList<QUrl> { QUrl::fromLocalFile(reports.path()) });

    // Closing the window writes the settings file, which is then read back as raw bytes.
    form1->close();
    QFile settings(form1->settingsPath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    const QByteArray text = settings.readAll();
    // Sections are written with CRLF line ends, with Program last and Communication first; the
    // chosen folder is stored as UTF-8.
    EXPECT_TRUE(text.endsWith("[Program]\r\nReportsDirectory=" + reports.path().toUtf8() + "\r\n"))
        << text.toStdString();
    EXPECT_TRUE(text.startsWith("[Communication]\r\n"));
}

TEST_F(DailyUse, AFolderThatCannotTakeFilesIsRefusedWhenChosen)
{
    QTemporaryDir reports;
    ASSERT_TRUE(reports.isValid());
    // The temporary folder stays read-only while locked lives; where that cannot be done, the test
    // is skipped rather than failed.
    const UnwritableDirectory locked(reports.path());
    if (!locked.active()) GTEST_SKIP() << "cannot make a directory read-only here";
    DesktopRequests desktop;
    desktop.answer = reports.path();
    windows->action("ReportsFolder1")->trigger();
    EXPECT_EQ(messages.texts(), QStringList { "В папку нельзя записывать: " + reports.path() });
    // A refused folder leaves the reports directory unchanged.
    EXPECT_EQ(form1->reportsDirectory(), dir.path());

    desktop.answer.clear(); // the operator cancels
    messages.clear();
    windows->action("ReportsFolder1")->trigger();
    EXPECT_TRUE(messages.texts().isEmpty());
    EXPECT_EQ(form1->reportsDirectory(), dir.path());
    form1->close();
    QFile settings(form1->settingsPath());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    // Because no folder was ever accepted, no Program section is written.
    EXPECT_FALSE(settings.readAll().contains("[Program]")) << "nothing chosen, nothing written";
}

TEST_F(DailyUse, TheComputersTimeFillsTheClockFieldsAndIsWrittenAsShown)
{
    peer.setAnswer([](const QByteArray& pdu) { return GoodInstrument(pdu); });
    // The clock is read before and after the click, so the fields must equal one of the two
    // readings even if a second ticks over during the click.
    const ClockData before = ComputerClockRecord();
    click("ComputerTime_Button"); // enabled without a connection: it only fills the fields
    const ClockData after = ComputerClockRecord();
    const ClockData shown = fieldsClock();
    EXPECT_TRUE(shown == before || shown == after);
    // The hour is zero-padded to two digits, and the year has four.
    EXPECT_EQ(text("Hour_Edit").size(), 2);
    EXPECT_EQ(text("Year_Edit").size(), 4);
    EXPECT_EQ(list("DayOfWeek_ComboBox")->currentIndex(), shown.DayOfWeek);

    // "Записать" sends what the fields show.
    connectSerial();
    click("WriteTime_Button");
    ASSERT_FALSE(peer.requests().isEmpty());
    const QByteArray frame = peer.requests().last();
    ASSERT_EQ(frame.size(), 23);
    // Reads the frame's 16-bit words high byte first, starting at byte 7: index 0 takes bytes 7
    // and 8, and index 6 takes bytes 19 and 20, the last of the seven clock words.
    const auto word = [&](int index) {
        return static_cast<std::int16_t>(
            (static_cast<std::uint8_t>(frame[7 + 2 * index]) << 8) | static_cast<std::uint8_t>(frame[8 + 2 * index]));
    };
    const ClockData sent { word(0), word(1), word(2), word(3), word(4), word(5), word(6) };
    // The computer's time of the click, to the second the fields showed then.
    const std::optional<std::int64_t> behind = ClockOffsetFromComputer(sent);
    ASSERT_TRUE(behind.has_value());
    EXPECT_LE(*behind, 0);
    EXPECT_GE(*behind, -2);
    EXPECT_EQ(sent.DayOfWeek, ComputerClockRecord().DayOfWeek);
    EXPECT_EQ(form1->panelText(1), "Запись выполнена");
}

TEST_F(DailyUse, TheFieldsFollowTheComputersClockUntilTheOperatorEditsThem)
{
    click("ComputerTime_Button");
    // The 2.5-second limit leaves time for more than a full second to pass before the fields must
    // have moved on.
    const QString first = text("Sec_Edit") + text("Min_Edit");
    ASSERT_TRUE(QTest::qWaitFor([&] { return text("Sec_Edit") + text("Min_Edit") != first; }, 2500))
        << "the seconds move on";
    // Once the fields move, they stay within one second of the computer in either direction.
    const std::optional<std::int64_t> offset = ClockOffsetFromComputer(fieldsClock());
    ASSERT_TRUE(offset.has_value());
    EXPECT_LE(std::abs(*offset), 1);

    form1->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form1));
    QLineEdit* hour = edit("Hour_Edit");
    hour->setFocus();
    // Selecting everything first makes the typed "07" replace the hour instead of adding to it.
    hour->selectAll();
    QTest::keyClicks(hour, "07");
    const QString seconds = text("Sec_Edit");
    // More than a second, so fields still following the clock would have changed their seconds by
    // now.
    QTest::qWait(1300);
    EXPECT_EQ(text("Hour_Edit"), "07");
    EXPECT_EQ(text("Sec_Edit"), seconds) << "an edited clock stays as the operator left it";
}

TEST_F(DailyUse, AReadOfTheInstrumentsClockEndsTheFollowing)
{
    peer.setAnswer([](const QByteArray& pdu) { return GoodInstrument(pdu); });
    connectSerial();
    click("ComputerTime_Button");
    click("ReadTime_Button");
    // The scripted instrument reports seconds 05 and the year 2014; these values still show after
    // a second's wait, so the read stopped the fields from following the computer.
    EXPECT_EQ(text("Sec_Edit"), "05");
    QTest::qWait(1300);
    EXPECT_EQ(text("Sec_Edit"), "05");
    EXPECT_EQ(text("Year_Edit"), "2014");
}

TEST_F(DailyUse, ThePollPeriodRunsFromOneSecondToAnHour)
{
    auto* period = Child<QSpinBox>(*form1, "PollPeriod_SpinBox");
    ASSERT_NE(period, nullptr);
    EXPECT_EQ(period->minimum(), 1);
    EXPECT_EQ(period->maximum(), 3600);
    // The period starts at 5 seconds and follows the spin box as soon as its value changes.
    EXPECT_EQ(form1->pollPeriodSeconds(), 5);
    period->setValue(60);
    EXPECT_EQ(form1->pollPeriodSeconds(), 60);
    EXPECT_EQ(button("Poll_Button")->text(), "Опрос");
    EXPECT_TRUE(button("Poll_Button")->isCheckable());
    for (const char* chart : { "HourChart_Button", "DayChart_Button", "MonthChart_Button" }) {
        ASSERT_NE(button(chart), nullptr) << chart;
        EXPECT_EQ(button(chart)->text(), "График");
    }
}

TEST_F(DailyUse, TheTrendTakesThePollsCurrentData)
{
    // The first trend point creates the trend window; the main window does not have one before
    // that.
    EXPECT_FALSE(form1->hasTrendWindow());
    CurrentData data;
    data.FlowRate = 12.5f;
    data.Pressure = 4.25f;
    data.SerialNumber = 1234;
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 30, 0));
    form1->AddTrendPoint(when, data);
    ASSERT_TRUE(form1->hasTrendWindow());
    ASSERT_EQ(form1->trendWindow().points().size(), 1u);
    EXPECT_DOUBLE_EQ(form1->trendWindow().points().front().flow, 12.5);
    EXPECT_DOUBLE_EQ(form1->trendWindow().points().front().pressure, 4.25);
    // The trend window's title takes the serial number from the data point.
    EXPECT_TRUE(form1->trendWindow().windowTitle().endsWith("зав. номер 1234"));
}

} // namespace
