// SPDX-License-Identifier: GPL-3.0-or-later
// The store window over real stores: one written by mirat-read --db reading a
// simulated fleet, one written through the store with gaps, and stores that
// cannot be opened. The export is held against the real mirat-read export.

#include "ui/StoreWindow.h"
#include "app/AppState.h"
#include "app/Settings.h"
#include "archive/ArchiveChartSeries.h"
#include "cli/SimFleetProcess.h"
#include "cli/SimulatedMeter.h"
#include "common/EventWait.h"
#include "common/MessageRecorder.h"
#include "common/ProgramWindows.h"
#include "common/RefusingPort.h"
#include "sim/ArchiveEntry.h"
#include "store/MeterPeriod.h"
#include "store/MeterStore.h"
#include "ui/ArchiveChart.h"
#include "ui/StoreWindowTexts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

using clitest::Args;
using clitest::ReaderRun;
using clitest::RunReader;
using clitest::SimFleetProcess;
using clitest::WriteFile;

constexpr int kFleetMeters = 4;
constexpr int kHourlyRecords = 60;

QString Cell(const QAbstractItemModel& model, int row, int column)
{
    return model.data(model.index(row, column)).toString();
}

// The window over `address`, once it has said what it found there.
std::unique_ptr<StoreWindow> WindowOver(const QString& address, const StoreOptions& options = {})
{
    auto window = std::make_unique<StoreWindow>();
    bool shown = false;
    QObject::connect(window.get(), &StoreWindow::metersShown, [&shown] { shown = true; });
    window->setStoreOptions(options);
    window->setStoreLocation(address);
    window->show();
    EXPECT_TRUE(RunEventsUntil([&] { return shown && !window->busy(); }, 20000)) << window->message().toStdString();
    return window;
}

bool WaitForRecords(StoreWindow& window)
{
    bool shown = false;
    const auto connection = QObject::connect(&window, &StoreWindow::recordsShown, [&shown] { shown = true; });
    const bool came = RunEventsUntil([&] { return shown && !window.busy(); }, 20000);
    QObject::disconnect(connection);
    return came;
}

std::unique_ptr<MeterStore> OpenToLookIn(const QString& path)
{
    StoreLocation location;
    location.filePath = path;
    StoreOptions options;
    options.readOnly = true;
    auto opened = MeterStore::open(location, options);
    if (!opened.ok()) {
        ADD_FAILURE() << StoreErrorText(opened.error).toStdString();
        return nullptr;
    }
    return std::move(*opened.value);
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A store written by one real fleet run: four simulated meters with 60 hourly
// records each, one of them tagged, and a target nobody answers at.
class StoreWindowFleetTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new QTemporaryDir;
        ASSERT_TRUE(dir_->isValid());
        SimFleetProcess fleet(Args({ "--tcp", "0", "--meters", "4", "--hourly-records", "60" }));
        ASSERT_EQ(fleet.endpoints.size(), kFleetMeters);
        endpoints_ = fleet.endpoints;
        QByteArray lines;
        for (int i = 0; i < kFleetMeters; ++i)
            lines += QStringLiteral("m%1,tcp:%2%3\n")
                         .arg(i)
                         .arg(fleet.endpoints[i], i == 2 ? QStringLiteral(",site=north") : QString())
                         .toUtf8();
        const RefusingPort gone;
        lines += QStringLiteral("gone,tcp:%1\n").arg(gone.endpoint()).toUtf8();
        const QString targets = dir_->filePath(QStringLiteral("fleet.csv"));
        ASSERT_TRUE(WriteFile(targets, lines));
        readStart_ = QDateTime::currentDateTimeUtc().addSecs(-1);
        const ReaderRun run = RunReader(QStringList { QStringLiteral("archive"), QStringLiteral("hourly"),
            QStringLiteral("--targets"), targets, QStringLiteral("--db"), storePath(), QStringLiteral("--out"),
            dir_->path(), QStringLiteral("--timeout"), QStringLiteral("500"), QStringLiteral("--quiet") });
        readEnd_ = QDateTime::currentDateTimeUtc().addSecs(1);
        // One target unreachable: the run says some meters failed.
        EXPECT_EQ(run.code, 6) << run.err.toStdString();
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
    }
    static QString storePath() { return dir_->filePath(QStringLiteral("meters.db")); }

    static QTemporaryDir* dir_;
    static QDateTime readStart_;
    static QDateTime readEnd_;
    static QStringList endpoints_; // the simulated meters' "127.0.0.1:port", in the targets file's order
};

QTemporaryDir* StoreWindowFleetTest::dir_ = nullptr;
QDateTime StoreWindowFleetTest::readStart_;
QStringList StoreWindowFleetTest::endpoints_;
QDateTime StoreWindowFleetTest::readEnd_;

TEST_F(StoreWindowFleetTest, ListsEveryMeterWithItsLastReadingAndArchives)
{
    const auto window = WindowOver(storePath());
    const auto look = OpenToLookIn(storePath());
    ASSERT_TRUE(look);
    const StoreMetersModel& meters = window->meters();
    ASSERT_EQ(meters.rowCount(), kFleetMeters + 1) << window->message().toStdString();
    EXPECT_EQ(window->message(), StoreWindowTexts::MetersShown(kFleetMeters + 1, 1));
    for (int i = 0; i < kFleetMeters; ++i) {
        SCOPED_TRACE(i);
        const int row = meters.rowOfSerial(static_cast<std::uint16_t>(1234 + i));
        ASSERT_GE(row, 0);
        const WatchedMeter& listed = meters.meter(row);
        EXPECT_EQ(Cell(meters, row, StoreMetersModel::NameColumn), QStringLiteral("m%1").arg(i));
        EXPECT_EQ(Cell(meters, row, StoreMetersModel::SerialColumn), QString::number(1234 + i));
        EXPECT_EQ(Cell(meters, row, StoreMetersModel::LinkColumn), QStringLiteral("tcp:") + endpoints_[i]);
        ASSERT_TRUE(listed.lastSuccess.has_value());
        EXPECT_TRUE(*listed.lastSuccess >= readStart_ && *listed.lastSuccess <= readEnd_)
            << listed.lastSuccess->toString(Qt::ISODate).toStdString();
        EXPECT_EQ(Cell(meters, row, StoreMetersModel::LastReadingColumn),
            StoreWindowTexts::LocalTimeText(*listed.lastSuccess));
        EXPECT_EQ(Cell(meters, row, StoreMetersModel::StateColumn), QStringLiteral("в срок"));

        // The newest hourly record and the count are those the simulator held and the store keeps.
        const auto found = look->findMeter(QString::number(1234 + i));
        ASSERT_TRUE(found.ok() && found.value->has_value());
        const auto newest = look->newestRecord((*found.value)->id, ArchiveKind::Hourly);
        ASSERT_TRUE(newest.ok() && newest.value->has_value());
        EXPECT_EQ(Cell(meters, row, StoreMetersModel::HourlyNewestColumn),
            StoreWindowTexts::RecordTimeText((*newest.value)->time));
        EXPECT_EQ(Cell(meters, row, StoreMetersModel::HourlyMissingColumn), QStringLiteral("0"));
        EXPECT_TRUE(meters.data(meters.index(row, StoreMetersModel::HourlyNewestColumn), Qt::ToolTipRole)
                        .toString()
                        .startsWith(QStringLiteral("Записей: %1,").arg(kHourlyRecords)));
        EXPECT_EQ(Cell(meters, row, StoreMetersModel::DailyNewestColumn), QString());
    }
    EXPECT_EQ(Cell(meters, meters.rowOfSerial(1236), StoreMetersModel::TagsColumn), QStringLiteral("site=north"));

    // The target no run reached: listed by its name, never read, marked in words and colour.
    int gone = -1;
    for (int row = 0; row < meters.rowCount(); ++row)
        if (Cell(meters, row, StoreMetersModel::NameColumn) == QStringLiteral("gone")) gone = row;
    ASSERT_GE(gone, 0);
    EXPECT_EQ(Cell(meters, gone, StoreMetersModel::StateColumn), QStringLiteral("не читался"));
    EXPECT_TRUE(meters.data(meters.index(gone, StoreMetersModel::StateColumn), Qt::BackgroundRole).isValid());
    EXPECT_FALSE(meters.data(meters.index(meters.rowOfSerial(1234), StoreMetersModel::StateColumn), Qt::BackgroundRole)
                     .isValid());
}

TEST_F(StoreWindowFleetTest, ChartsTheStoredRecordsOfThePeriod)
{
    const auto window = WindowOver(storePath());
    ASSERT_TRUE(window->selectMeter(1235));
    ASSERT_TRUE(WaitForRecords(*window));
    // By default the month up to the newest record: all 60 hours.
    EXPECT_EQ(window->records().rowCount(), kHourlyRecords - 1);

    const auto look = OpenToLookIn(storePath());
    ASSERT_TRUE(look);
    const auto meter = look->findMeter(QStringLiteral("1235"));
    ASSERT_TRUE(meter.ok() && meter.value->has_value());
    const auto newest = look->newestRecord((*meter.value)->id, ArchiveKind::Hourly);
    ASSERT_TRUE(newest.ok() && newest.value->has_value());
    const QDate last((*newest.value)->time.year, (*newest.value)->time.month, (*newest.value)->time.day);

    // The last day alone: the records stored with times of that day, each pair an interval.
    window->setPeriod(ArchiveKind::Hourly, last, last);
    ASSERT_TRUE(WaitForRecords(*window));
    const auto stored = look->records((*meter.value)->id, ArchiveKind::Hourly, DateRange { last, last });
    ASSERT_TRUE(stored.ok());
    ASSERT_GE(stored.value->size(), 2u);
    std::vector<ArchiveRecord> run;
    for (const StoredArchiveRecord& record : *stored.value)
        run.push_back(record.record);
    const ArchiveChartSeries expected
        = MakeArchiveChartSeries(ArchiveKind::Hourly, ExportReportSettings(1235, *stored.value), run);
    const ArchiveChartSeries& charted = window->chart().series();
    ASSERT_EQ(charted.intervals.size(), stored.value->size() - 1);
    EXPECT_EQ(charted.serialNumber, 1235);
    for (std::size_t i = 0; i < charted.intervals.size(); ++i) {
        EXPECT_EQ(charted.intervals[i].time, expected.intervals[i].time) << i;
        EXPECT_EQ(charted.intervals[i].forwardText, expected.intervals[i].forwardText) << i;
        EXPECT_EQ(charted.intervals[i].workHoursText, expected.intervals[i].workHoursText) << i;
    }
    // The table shows the same intervals with the report's texts.
    ASSERT_EQ(window->records().rowCount(), static_cast<int>(charted.intervals.size()));
    EXPECT_EQ(window->records().rowTexts(0).value(0), charted.intervals[0].time);
    EXPECT_EQ(window->records().rowTexts(0).value(1), charted.intervals[0].forwardText);
}

struct ExportCase {
    const char* name;
    ExportFormat format;
    const char* formatWord;
};

class StoreWindowExportTest : public StoreWindowFleetTest, public testing::WithParamInterface<ExportCase> { };

TEST_P(StoreWindowExportTest, SavesTheBytesOfMiratReadExport)
{
    const auto window = WindowOver(storePath());
    ASSERT_TRUE(window->selectMeter(1236));
    ASSERT_TRUE(WaitForRecords(*window));
    const auto period = window->period();
    ASSERT_TRUE(period.has_value());
    // A period that starts inside the archive, so both ends matter.
    window->setPeriod(ArchiveKind::Hourly, period->to.addDays(-1), period->to);
    ASSERT_TRUE(WaitForRecords(*window));

    bool ended = false;
    bool saved = false;
    QObject::connect(window.get(), &StoreWindow::exportEnded, [&](bool ok) {
        ended = true;
        saved = ok;
    });
    const QString path = dir_->filePath(QStringLiteral("window-%1").arg(QLatin1String(GetParam().name)));
    window->exportPeriod(path, GetParam().format);
    ASSERT_TRUE(RunEventsUntil([&] { return ended; }, 20000));
    ASSERT_TRUE(saved) << window->message().toStdString();
    EXPECT_EQ(window->message(), StoreWindowTexts::Exported(path));

    const ReaderRun cli = RunReader(QStringList { QStringLiteral("export"), QStringLiteral("--db"), storePath(),
        QStringLiteral("--meter"), QStringLiteral("1236"), QStringLiteral("--archive"), QStringLiteral("hourly"),
        QStringLiteral("--from"), period->to.addDays(-1).toString(Qt::ISODate), QStringLiteral("--to"),
        period->to.toString(Qt::ISODate), QStringLiteral("--format"), QLatin1String(GetParam().formatWord),
        QStringLiteral("--out"), path + QStringLiteral(".cli") });
    ASSERT_EQ(cli.code, 0) << cli.err.toStdString();
    const QByteArray fromWindow = FileBytes(path);
    EXPECT_GT(fromWindow.count('\n'), 20);
    EXPECT_EQ(fromWindow, FileBytes(path + QStringLiteral(".cli")));
}

INSTANTIATE_TEST_SUITE_P(Formats, StoreWindowExportTest,
    testing::Values(
        ExportCase { "Csv", ExportFormat::Csv, "csv" }, ExportCase { "Report", ExportFormat::Report, "report" }),
    [](const testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.name); });

TEST_F(StoreWindowFleetTest, ExportThatCannotBeWrittenSaysWhy)
{
    const auto window = WindowOver(storePath());
    ASSERT_TRUE(window->selectMeter(1234));
    ASSERT_TRUE(WaitForRecords(*window));
    MessageRecorder messages;
    bool ended = false;
    QObject::connect(window.get(), &StoreWindow::exportEnded, [&](bool) { ended = true; });
    // A folder stands where the file would go: refused, nothing written through it.
    window->exportPeriod(dir_->path(), ExportFormat::Csv);
    ASSERT_TRUE(RunEventsUntil([&] { return ended; }, 20000));
    ASSERT_EQ(messages.texts().size(), 1);
    // "Не удалось записать файл «…»: " and the system's reason.
    const QString prefix = StoreWindowTexts::ExportFailed(dir_->path(), QString());
    EXPECT_TRUE(messages.texts().front().startsWith(prefix)) << messages.texts().front().toStdString();
    EXPECT_GT(messages.texts().front().size(), prefix.size());
    EXPECT_NE(window->message(), StoreWindowTexts::Exported(dir_->path()));
}

struct FilterCase {
    const char* name;
    const char* text;
    std::vector<int> serials;
};

class StoreWindowFilterTest : public StoreWindowFleetTest, public testing::WithParamInterface<FilterCase> { };

TEST_P(StoreWindowFilterTest, ShowsTheMetersWhoseNameSerialLinkOrTagsHoldTheText)
{
    const auto window = WindowOver(storePath());
    auto* filter = window->findChild<QLineEdit*>(QStringLiteral("Filter_Edit"));
    ASSERT_NE(filter, nullptr);
    filter->setText(QString::fromUtf8(GetParam().text));
    const QAbstractItemModel& shown = window->shownMeters();
    std::vector<int> serials;
    for (int row = 0; row < shown.rowCount(); ++row)
        serials.push_back(Cell(shown, row, StoreMetersModel::SerialColumn).toInt());
    std::sort(serials.begin(), serials.end());
    EXPECT_EQ(serials, GetParam().serials);
}

INSTANTIATE_TEST_SUITE_P(Texts, StoreWindowFilterTest,
    testing::Values(FilterCase { "Name", "m3", { 1237 } }, FilterCase { "Serial", "1235", { 1235 } },
        FilterCase { "Tag", "NORTH", { 1236 } }, FilterCase { "Link", "tcp:127.0.0.1", { 1234, 1235, 1236, 1237 } },
        FilterCase { "NeverRead", "gone", { 0 } }, FilterCase { "Nothing", "zzz", {} },
        FilterCase { "Everything", "", { 0, 1234, 1235, 1236, 1237 } }),
    [](const testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

// A store written through the store itself, with holes in its archives.
TEST(StoreWindowGaps, MissingRecordsAreCountedAndMarked)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("gaps.db"));
    {
        StoreLocation location;
        location.filePath = path;
        auto opened = MeterStore::open(location);
        ASSERT_TRUE(opened.ok()) << StoreErrorText(opened.error).toStdString();
        MeterStore& store = **opened.value;
        const auto meter = store.registerMeter(77, QStringLiteral("дыры"), QDateTime::currentDateTimeUtc());
        ASSERT_TRUE(meter.ok());
        const QDateTime first(QDate(2024, 3, 1), QTime(0, 0));
        std::vector<ArchiveRecordBytes> hours, days;
        for (int step = 0; step < 100; ++step) {
            const QDateTime at = first.addSecs(3600LL * step);
            sim::ArchiveEntry entry;
            entry.hour = static_cast<std::uint8_t>(at.time().hour());
            entry.day = static_cast<std::uint8_t>(at.date().day());
            entry.month = static_cast<std::uint8_t>(at.date().month());
            entry.yearOfCentury = 24;
            entry.forwardTotal = 1000 + 10LL * step;
            entry.workTimeSeconds = 3600 * step;
            const sim::RecordBytes encoded = entry.encode();
            ArchiveRecordBytes bytes {};
            std::copy(encoded.begin(), encoded.end(), bytes.begin());
            if (step < 40 || step >= 45) hours.push_back(bytes); // five hours missing
            if (at.time().hour() == 0) days.push_back(bytes); // every day there
        }
        for (const auto& [kind, records] :
            { std::pair { ArchiveKind::Hourly, &hours }, std::pair { ArchiveKind::Daily, &days } }) {
            ArchiveBatch batch;
            batch.meter = *meter.value;
            batch.kind = kind;
            batch.records = *records;
            ASSERT_TRUE(store.storeArchiveRecords(batch).ok());
        }
    }
    const auto window = WindowOver(path);
    const StoreMetersModel& meters = window->meters();
    const int row = meters.rowOfSerial(77);
    ASSERT_GE(row, 0);
    EXPECT_EQ(Cell(meters, row, StoreMetersModel::HourlyMissingColumn), QStringLiteral("5"));
    EXPECT_TRUE(meters.data(meters.index(row, StoreMetersModel::HourlyMissingColumn), Qt::BackgroundRole).isValid());
    EXPECT_EQ(Cell(meters, row, StoreMetersModel::HourlyNewestColumn), QStringLiteral("05.03.2024 03:00"));
    EXPECT_EQ(Cell(meters, row, StoreMetersModel::DailyMissingColumn), QStringLiteral("0"));
    EXPECT_EQ(Cell(meters, row, StoreMetersModel::DailyNewestColumn), QStringLiteral("05.03.2024"));
    EXPECT_EQ(Cell(meters, row, StoreMetersModel::StateColumn), QStringLiteral("не читался"));
    // Across the gap the table still pairs consecutive stored records: 95 records, 94 intervals.
    ASSERT_TRUE(window->selectMeter(77));
    ASSERT_TRUE(WaitForRecords(*window));
    EXPECT_EQ(window->records().rowCount(), 94);
}

TEST(StoreWindowNoStore, SaysSoAndShowsNothing)
{
    const auto window = WindowOver(QString());
    EXPECT_EQ(window->message(), StoreWindowTexts::NoStoreChosen());
    EXPECT_EQ(window->meters().rowCount(), 0);
    for (const char* hidden : { "Meters_Table", "Records_Tabs", "Filter_Edit" })
        EXPECT_FALSE(window->findChild<QWidget*>(QLatin1String(hidden))->isVisible()) << hidden;
    EXPECT_FALSE(window->period().has_value());
}

struct RefusedCase {
    const char* name;
    std::function<QString(QTemporaryDir&)> address;
};

class StoreWindowRefusedTest : public testing::TestWithParam<RefusedCase> { };

// The store's own message, soon, and the window answering while it waits.
TEST_P(StoreWindowRefusedTest, ShowsTheStoresOwnMessage)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString address = GetParam().address(dir);
    QString expected;
    const auto parsed = ParseStoreLocation(address);
    if (const auto* error = std::get_if<StoreError>(&parsed)) {
        expected = StoreErrorText(*error);
    } else {
        StoreOptions options;
        options.readOnly = true;
        options.connectTimeout = std::chrono::seconds(2);
        const auto opened = MeterStore::open(std::get<StoreLocation>(parsed), options);
        ASSERT_FALSE(opened.ok());
        expected = StoreErrorText(opened.error);
    }

    StoreOptions options;
    options.connectTimeout = std::chrono::seconds(2);
    QElapsedTimer timer;
    timer.start();
    StoreWindow window;
    window.setStoreOptions(options);
    window.setStoreLocation(address);
    window.show();
    EXPECT_LT(timer.elapsed(), 1000); // the open goes on off this thread
    ASSERT_TRUE(RunEventsUntil([&] { return !window.busy(); }, 10000));
    EXPECT_EQ(window.message(), expected);
    EXPECT_EQ(window.meters().rowCount(), 0);
    EXPECT_FALSE(window.findChild<QWidget*>(QStringLiteral("Meters_Table"))->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreWindowRefusedTest,
    testing::Values(RefusedCase { "Folder", [](QTemporaryDir& dir) { return dir.path(); } },
        RefusedCase { "MissingFile", [](QTemporaryDir& dir) { return dir.filePath(QStringLiteral("none.db")); } },
        RefusedCase { "AnotherProgramsFile",
            [](QTemporaryDir& dir) {
                const QString path = dir.filePath(QStringLiteral("notes.db"));
                WriteFile(path, QByteArrayLiteral("not a database at all\n"));
                return path;
            } },
        RefusedCase { "PostgresNobodyListens",
            [](QTemporaryDir&) {
                static const RefusingPort nobody;
                return QStringLiteral("postgresql://%1/meters").arg(nobody.endpoint());
            } },
        RefusedCase { "PasswordInAddress",
            [](QTemporaryDir&) { return QStringLiteral("postgresql://op:secret@127.0.0.1/meters"); } }),
    [](const testing::TestParamInfo<RefusedCase>& info) { return std::string(info.param.name); });

// "Сервис" / "Хранилище" opens the window on the store the settings name, after "Монитор обмена".
TEST(StoreWindowMenu, OpensOnTheStoreOfTheSettings)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString store = dir.filePath(QStringLiteral("meters.db"));
    {
        StoreLocation location;
        location.filePath = store;
        auto opened = MeterStore::open(location);
        ASSERT_TRUE(opened.ok());
        ASSERT_TRUE((*opened.value)->registerMeter(4321, QStringLiteral("к1"), QDateTime::currentDateTimeUtc()).ok());
    }
    ASSERT_TRUE(WriteFile(
        dir.filePath(QLatin1String(kSettingsFileName)), QStringLiteral("[Store]\nLocation=%1\n").arg(store).toUtf8()));
    AppState state;
    ProgramWindows windows(state, dir.path(), {});
    QAction* action = windows.action("StoreWindow1");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("&Хранилище"));
    auto* service = windows.main().findChild<QMenu*>(QStringLiteral("Service1"));
    ASSERT_NE(service, nullptr);
    const QList<QAction*> actions = service->actions();
    const auto monitor = std::find(actions.begin(), actions.end(), windows.action("TrafficMonitor1"));
    ASSERT_NE(monitor, actions.end());
    ASSERT_NE(monitor + 1, actions.end());
    EXPECT_EQ(*(monitor + 1), action);

    action->trigger();
    StoreWindow* window = windows.main().storeWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->storeLocationText(), store);
    ASSERT_TRUE(RunEventsUntil([&] { return window->meters().rowCount() == 1 && !window->busy(); }, 20000))
        << window->message().toStdString();
    EXPECT_EQ(window->windowTitle(), StoreWindowTexts::WindowTitle(store));
    // Shown again, it is the same window.
    action->trigger();
    EXPECT_EQ(windows.main().storeWindow(), window);
}

} // namespace
