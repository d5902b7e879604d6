// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/ArchiveReportFormat.h"
#include "common/ArchiveWindowSupport.h"
#include "common/AwaitTask.h"
#include "common/EventWait.h"
#include "common/MessageRecorder.h"
#include "common/ProgramWindows.h"
#include "common/SimulatorWindows.h"
#include "common/TemporaryWorkingDir.h"
#include "sim/Instrument.h"
#include "sim/Simulator.h"
#include "store/MeterStore.h"
#include "ui/StoreChoiceDialog.h"
#include "ui/StoreMetersModel.h"
#include "ui/StoreWindow.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

// The window's readings kept in the store the operator chose: a real SQLite
// file, the simulated instrument over Modbus TCP, and the real mirat-read
// exporting what the window stored.

using namespace archivewindow;

namespace {

constexpr int kStoredHourlyRecords = 40;

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a second program sees in the store the window writes.
class StoreLook {
public:
    explicit StoreLook(const QString& path)
    {
        StoreLocation location;
        location.filePath = path;
        StoreOptions options;
        options.readOnly = true;
        auto opened = MeterStore::open(location, options);
        if (opened.ok()) store_ = std::move(*opened.value);
    }
    MeterStore* operator->() { return store_.get(); }
    bool open() const { return store_ != nullptr; }
    std::vector<RunRecord> runs()
    {
        const auto found = store_->recentRuns(100);
        return found.ok() ? *found.value : std::vector<RunRecord> {};
    }
    int recordCount(std::uint16_t serial, ArchiveKind kind)
    {
        const auto meter = store_->findMeter(QString::number(serial));
        if (!meter.ok() || !*meter.value) return -1;
        const auto records = store_->records((*meter.value)->id, kind, {});
        return records.ok() ? int(records.value->size()) : -1;
    }

private:
    std::unique_ptr<MeterStore> store_;
};

// Counts the rows of a reading table, on a connection of the test's own.
int RowCount(const QString& path, const QString& table)
{
    int count = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        db.setDatabaseName(path);
        if (db.open()) {
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) && query.next())
                count = query.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
    return count;
}

// Holds the store's file with a write transaction of another program until destroyed.
class StoreLock {
public:
    explicit StoreLock(const QString& path)
    {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock"));
        db_.setDatabaseName(path);
        locked_ = db_.open() && QSqlQuery(db_).exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    ~StoreLock()
    {
        if (locked_) QSqlQuery(db_).exec(QStringLiteral("ROLLBACK"));
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("lock"));
    }
    bool locked() const { return locked_; }

private:
    QSqlDatabase db_;
    bool locked_ = false;
};

class WindowStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        simulator = std::make_unique<sim::Simulator>(FrozenScenario(kStoredHourlyRecords));
        simulator->instrument().setHourlyRecordsFromClock(false);
        LinkTiming timing;
        timing.tcpReplyTimeoutMs = 300;
        state.Link.setTiming(timing);
        windows = ConnectToSimulator(state, *simulator, SimulatorLink::Tcp, dir.path());
        ASSERT_TRUE(windows);
        state.ConnectionSettings.Delay = 0;
        form().setStoreLockWait(std::chrono::milliseconds(200));
    }
    void TearDown() override
    {
        windows.reset();
        if (simulator) simulator->stop();
    }

    TForm1& form() { return windows->main(); }
    QPushButton* button(const char* name) { return windows->button(name); }
    void click(const char* name)
    {
        QPushButton* target = button(name);
        ASSERT_NE(target, nullptr) << name;
        ASSERT_TRUE(target->isEnabled()) << name;
        target->click();
        ASSERT_TRUE(windows->operationEnds()) << name;
    }
    bool choose(const QString& text) { return Await(form().ChooseStore(text)); }
    QString storePath() const { return dir.filePath(QStringLiteral("meters.sqlite")); }
    QString reportPath(ArchiveKind kind) const
    {
        return dir.filePath(ArchiveReportFileName(kind, sim::kBuiltInSerialNumber));
    }
    const std::vector<sim::RecordBytes>& hourly()
    {
        return simulator->instrument().state().archives[static_cast<std::size_t>(sim::ArchiveKind::Hourly)];
    }
    QByteArray expectedHourlyReport(int first, int count)
    {
        const CurrentData& data = form().currentData();
        return ExpectedReport(sim::ArchiveKind::Hourly, hourly(), first, count, data.SerialNumber, data.ForwardDecimals,
            data.ReverseDecimals);
    }
    // mirat-read export of the hourly records from `from` to `until` (the report's first and last record times).
    QByteArray exportHourly()
    {
        QProcess process;
        process.start(QStringLiteral(MIRAT_READ_PROGRAM),
            { QStringLiteral("export"), QStringLiteral("--db"), storePath(), QStringLiteral("--meter"),
                QString::number(sim::kBuiltInSerialNumber), QStringLiteral("--archive"), QStringLiteral("hourly"),
                QStringLiteral("--format"), QStringLiteral("report") });
        if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000)) return {};
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    }

    TemporaryWorkingDir dir;
    AppState state;
    MessageRecorder messages;
    std::unique_ptr<sim::Simulator> simulator;
    std::unique_ptr<ProgramWindows> windows;
};

TEST_F(WindowStore, EveryReadingOfTheWindowIsStoredAndExportGivesTheWindowsReport)
{
    ASSERT_TRUE(choose(storePath()));
    EXPECT_TRUE(form().storeOpen());
    click("Button1");
    click("ReadTime_Button");
    click("ReadConf_Button");
    click("Button2");
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();

    StoreLook look(storePath());
    ASSERT_TRUE(look.open());
    const std::vector<RunRecord> runs = look.runs();
    ASSERT_EQ(runs.size(), 4u);
    // Newest first: the archive, the configuration, the clock, the current data.
    const RunOperation operations[]
        = { RunOperation::Archive, RunOperation::Config, RunOperation::Clock, RunOperation::Current };
    for (std::size_t i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].operation, operations[i]) << i;
        EXPECT_EQ(runs[i].outcome, RunOutcome::Read) << i;
        EXPECT_TRUE(runs[i].meter.has_value()) << i;
        EXPECT_TRUE(runs[i].targetName.isEmpty()) << i;
    }
    EXPECT_EQ(runs[0].archive, ArchiveKind::Hourly);
    EXPECT_EQ(runs[0].recordsRead, kStoredHourlyRecords);
    EXPECT_EQ(runs[0].recordsStored, kStoredHourlyRecords);
    EXPECT_EQ(look.recordCount(sim::kBuiltInSerialNumber, ArchiveKind::Hourly), kStoredHourlyRecords);
    // The clock and configuration readings knew the meter from the data read before: one current reading.
    EXPECT_EQ(RowCount(storePath(), QStringLiteral("current_readings")), 1);
    EXPECT_EQ(RowCount(storePath(), QStringLiteral("clock_readings")), 1);
    EXPECT_EQ(RowCount(storePath(), QStringLiteral("config_readings")), 1);

    const QByteArray report = FileBytes(reportPath(ArchiveKind::Hourly));
    EXPECT_EQ(report, expectedHourlyReport(0, kStoredHourlyRecords));
    EXPECT_EQ(exportHourly(), report);

    // "Сервис" / "Хранилище" shows the meter as the window read it: its line, its last reading, a whole archive.
    auto* storeAction = form().findChild<QAction*>(QStringLiteral("StoreWindow1"));
    ASSERT_NE(storeAction, nullptr);
    storeAction->trigger();
    StoreWindow* shown = form().storeWindow();
    ASSERT_NE(shown, nullptr);
    const StoreMetersModel& meters = shown->meters();
    ASSERT_TRUE(RunEventsUntil([&] { return !shown->busy() && meters.rowCount() == 1; }, 20000))
        << shown->message().toStdString();
    const int row = meters.rowOfSerial(sim::kBuiltInSerialNumber);
    ASSERT_GE(row, 0);
    EXPECT_TRUE(meters.meter(row).lastSuccess.has_value());
    EXPECT_EQ(meters.data(meters.index(row, StoreMetersModel::LinkColumn), Qt::DisplayRole).toString(),
        QStringLiteral("tcp:127.0.0.1:%1").arg(simulator->tcpPorts().value(0)));
    EXPECT_EQ(meters.data(meters.index(row, StoreMetersModel::HourlyMissingColumn), Qt::DisplayRole).toString(),
        QStringLiteral("0"));
}

TEST_F(WindowStore, AClockReadingFirstReadsTheCurrentDataThatNamesTheMeter)
{
    ASSERT_TRUE(choose(storePath()));
    simulator->resetStats();
    click("ReadTime_Button");
    EXPECT_EQ(simulator->stats(0).requests, 2u); // the current data, then the clock
    EXPECT_FALSE(form().panelText(1).isEmpty());
    StoreLook look(storePath());
    const std::vector<RunRecord> runs = look.runs();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].operation, RunOperation::Clock);
    EXPECT_TRUE(runs[0].meter.has_value());
    EXPECT_EQ(RowCount(storePath(), QStringLiteral("clock_readings")), 1);
}

TEST_F(WindowStore, NewRecordsReadsOnlyWhatTheStoreLacksAndReportsIt)
{
    ASSERT_TRUE(choose(storePath()));
    click("Button1");
    click("Button2");
    const int added = 3;
    for (int i = 0; i < added; ++i)
        simulator->instrument().appendNextRecord(sim::ArchiveKind::Hourly);
    click("Button1"); // the record counts as the instrument has them now
    QFile::remove(reportPath(ArchiveKind::Hourly));

    simulator->resetStats();
    click("HourNew_Button");
    // The new records, then the stored one the reading stops at: nothing older is asked for.
    EXPECT_EQ(simulator->stats(0).requests, std::uint64_t(added + 1));
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join('\n').toStdString();
    const QByteArray report = FileBytes(reportPath(ArchiveKind::Hourly));
    EXPECT_EQ(report, expectedHourlyReport(kStoredHourlyRecords - 1, added + 1));
    EXPECT_TRUE(button("HourChart_Button")->isEnabled());

    StoreLook look(storePath());
    EXPECT_EQ(look.recordCount(sim::kBuiltInSerialNumber, ArchiveKind::Hourly), kStoredHourlyRecords + added);
    const std::vector<RunRecord> runs = look.runs();
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs[0].recordsRead, added);
    EXPECT_EQ(runs[0].recordsStored, added);

    // Nothing new: one request, no report.
    QFile::remove(reportPath(ArchiveKind::Hourly));
    simulator->resetStats();
    click("HourNew_Button");
    EXPECT_EQ(simulator->stats(0).requests, 1u);
    EXPECT_FALSE(QFile::exists(reportPath(ArchiveKind::Hourly)));
    EXPECT_EQ(form().panelText(1), "Новых записей в архиве нет");
}

TEST_F(WindowStore, WithoutAStoreTheNewRecordsButtonsStayOff)
{
    click("Button1");
    for (const char* name : { "HourNew_Button", "DayNew_Button", "MonthNew_Button" }) {
        ASSERT_NE(button(name), nullptr) << name;
        EXPECT_EQ(button(name)->text(), "Дочитать новые");
        EXPECT_FALSE(button(name)->isEnabled()) << name;
        EXPECT_TRUE(button(name)->toolTip().contains("Хранилище")) << name;
    }
    ASSERT_TRUE(choose(storePath()));
    for (const char* name : { "HourNew_Button", "DayNew_Button", "MonthNew_Button" })
        EXPECT_TRUE(button(name)->isEnabled()) << name;
    ASSERT_TRUE(choose(QString()));
    EXPECT_FALSE(form().storeOpen());
    EXPECT_TRUE(form().programSettings().storeLocation.isEmpty());
    EXPECT_FALSE(button("HourNew_Button")->isEnabled());
}

// The threads of this process that a store runs on.
int StoreThreadsRunning()
{
    int count = 0;
    for (const QFileInfo& task : QDir(QStringLiteral("/proc/self/task")).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(task.filePath() + QStringLiteral("/comm"));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "mirat-store") ++count;
    }
    return count;
}

TEST_F(WindowStore, AStoreGivenUpJustBeforeTheWindowClosesIsClosedWithIt)
{
    ASSERT_TRUE(choose(storePath()));
    click("Button1");
    ASSERT_EQ(StoreThreadsRunning(), 1);
    // Given up, and the window gone before the store's thread has answered that it closed.
    ASSERT_TRUE(choose(QString()));
    windows.reset();
    // A thread that has ended may stay listed a moment; no event is handled meanwhile, so
    // nothing can end the store's thread now but the window having ended it.
    for (int waited = 0; StoreThreadsRunning() > 0 && waited < 2000; waited += 10)
        QThread::msleep(10);
    EXPECT_EQ(StoreThreadsRunning(), 0);
    EXPECT_FALSE(QFile::exists(storePath() + QStringLiteral("-wal"))) << "the store was not closed";
}

TEST_F(WindowStore, AStoreThatCannotBeOpenedIsToldAndNotKept)
{
    ASSERT_TRUE(choose(storePath()));
    const struct {
        const char* name;
        QString text;
    } refusals[] = {
        { "missing folder", dir.filePath(QStringLiteral("no-such-folder/meters.sqlite")) },
        { "not a store", dir.filePath(QStringLiteral("notes.txt")) },
        { "password in address", QStringLiteral("postgresql://op:secret@127.0.0.1/meters") },
    };
    QFile notes(dir.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("Показания сняты вручную\r\n");
    notes.close();
    for (const auto& refusal : refusals) {
        messages.clear();
        EXPECT_FALSE(choose(refusal.text)) << refusal.name;
        EXPECT_EQ(messages.texts().size(), 1) << refusal.name;
        EXPECT_FALSE(messages.texts().value(0).contains("secret")) << refusal.name;
        EXPECT_EQ(form().programSettings().storeLocation, storePath()) << refusal.name;
        EXPECT_TRUE(form().storeOpen()) << refusal.name;
    }
}

TEST_F(WindowStore, ALockedStoreIsToldOnceAndTheReadingAndReportStillStand)
{
    ASSERT_TRUE(choose(storePath()));
    click("Button1");
    StoreLock lock(storePath());
    ASSERT_TRUE(lock.locked());
    messages.clear();
    click("Button2");
    ASSERT_EQ(messages.texts().size(), 1) << messages.texts().join('\n').toStdString();
    EXPECT_TRUE(messages.texts()[0].contains("занято")) << messages.texts()[0].toStdString();
    EXPECT_EQ(FileBytes(reportPath(ArchiveKind::Hourly)), expectedHourlyReport(0, kStoredHourlyRecords));
    EXPECT_TRUE(button("HourChart_Button")->isEnabled());

    messages.clear();
    click("Button1");
    EXPECT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(form().currentData().SerialNumber, sim::kBuiltInSerialNumber);
}

TEST_F(WindowStore, TheWindowClosedWhileAStoreWriteWaitsEndsCleanly)
{
    ASSERT_TRUE(choose(storePath()));
    click("Button1");
    form().setStoreLockWait(std::chrono::milliseconds(400));
    ASSERT_TRUE(choose(storePath()));
    auto lock = std::make_unique<StoreLock>(storePath());
    ASSERT_TRUE(lock->locked());
    button("HourNew_Button")->click();
    // The walk waits for the store's answer about where to stop, or for its writes.
    RunEventsUntil([] { return false; }, 100);
    windows.reset();
    lock.reset();
    RunEventsUntil([] { return false; }, 1000);
    StoreLook look(storePath());
    EXPECT_TRUE(look.open());
}

TEST_F(WindowStore, TheChoiceSurvivesARestartAndTheDialogOffersTheDataFolder)
{
    form().StoreChoice1Click();
    StoreChoiceDialog* dialog = form().storeChoiceDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->location(), QDir::toNativeSeparators(TForm1::ProposedStoreFile()));
    dialog->setLocation(storePath());
    dialog->accept();
    ASSERT_TRUE(RunEventsUntil([&] { return form().storeOpen(); }, 5000));

    windows->action("Exit1")->trigger();
    const QByteArray settings = FileBytes(form().settingsPath());
    EXPECT_TRUE(settings.contains("[Store]\r\nLocation=" + storePath().toUtf8() + "\r\n")) << settings.toStdString();
    windows.reset();

    windows = std::make_unique<ProgramWindows>(state, dir.path(), QStringList {});
    ASSERT_TRUE(RunEventsUntil([&] { return form().storeOpen(); }, 5000));
    EXPECT_EQ(form().programSettings().storeLocation, storePath());
    form().StoreChoice1Click();
    EXPECT_EQ(form().storeChoiceDialog()->location(), storePath());
    form().storeChoiceDialog()->reject();
}

} // namespace
