// SPDX-License-Identifier: GPL-3.0-or-later
// mirat-read with --db, as its own process, against the simulated instrument:
// archives read from the newest record down into an SQLite file and into a
// real PostgreSQL server, the export, and the store's failures.

#include "CliTestSupport.h"
#include "SimulatedMeter.h"
#include "StoreToLookIn.h"

#include "archive/ArchiveReportFormat.h"
#include "common/RefusingPort.h"
#include "common/SharedPostgresCluster.h"
#include "common/WriteProtection.h"
#include "instrument/CurrentData.h"
#include "store/ArchiveRecordTime.h"
#include "store/MeterStore.h"
#include "store/StoreTimes.h"

#include <QAtomicInt>
#include <QDir>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <unistd.h>

using namespace clitest;

namespace {

enum class StoreBackend { Sqlite, Postgres };

std::string BackendName(const ::testing::TestParamInfo<StoreBackend>& info)
{
    return info.param == StoreBackend::Sqlite ? "Sqlite" : "Postgres";
}

QString UniqueStoreDatabaseName()
{
    static QAtomicInt counter;
    return QStringLiteral("cli_%1_%2").arg(getpid()).arg(counter.fetchAndAddRelaxed(1));
}

// A fresh store on one backend: its --db text, and the store itself for looking in.
class TestStore {
public:
    explicit TestStore(StoreBackend backend)
    {
        if (backend == StoreBackend::Sqlite) {
            address_ = dir_.filePath(QStringLiteral("meters.db"));
            return;
        }
        PostgresCluster* cluster = SharedPostgresCluster();
        const QString name = UniqueStoreDatabaseName();
        if (!cluster || !cluster->createDatabase(name)) {
            ADD_FAILURE() << "no test database: " << (cluster ? cluster->errorText().toStdString() : "");
            return;
        }
        address_ = cluster->url(name);
    }

    bool isValid() const { return !address_.isEmpty(); }
    const QString& address() const { return address_; }

    std::unique_ptr<MeterStore> open() const { return OpenStoreToLookIn(address_); }

    std::vector<StoredArchiveRecord> records(std::uint16_t serial, ArchiveKind kind = ArchiveKind::Hourly) const
    {
        const auto store = open();
        if (!store) return {};
        const auto meter = store->findMeter(QString::number(serial));
        if (!meter.ok() || !*meter.value) return {};
        return store->records((*meter.value)->id, kind, {}).value.value_or(std::vector<StoredArchiveRecord> {});
    }

    // The newest run of the store.
    RunRecord lastRun() const
    {
        const auto store = open();
        if (!store) return {};
        const auto runs = store->recentRuns(1);
        if (!runs.ok() || runs.value->empty()) {
            ADD_FAILURE() << "no run stored";
            return {};
        }
        return runs.value->front();
    }

private:
    QTemporaryDir dir_;
    QString address_;
};

ArchiveRecordBytes SimRecord(sim::Instrument& instrument, int index)
{
    ArchiveRecordBytes bytes {};
    if (const auto record = instrument.record(sim::ArchiveKind::Hourly, index))
        std::copy(record->begin(), record->end(), bytes.begin());
    return bytes;
}

// The hourly records the simulator holds, oldest first.
std::vector<ArchiveRecordBytes> SimHourlyRecords(sim::Instrument& instrument)
{
    std::vector<ArchiveRecordBytes> records;
    for (int index = 0; index < instrument.recordCount(sim::ArchiveKind::Hourly); ++index)
        records.push_back(SimRecord(instrument, index));
    return records;
}

std::vector<ArchiveRecordBytes> BytesOf(const std::vector<StoredArchiveRecord>& stored)
{
    std::vector<ArchiveRecordBytes> bytes;
    for (const StoredArchiveRecord& record : stored)
        bytes.push_back(record.bytes);
    return bytes;
}

// Everything in `part` is in `whole`, in the same order and without a gap.
bool ContainsRun(const std::vector<ArchiveRecordBytes>& whole, const std::vector<ArchiveRecordBytes>& part)
{
    return std::search(whole.begin(), whole.end(), part.begin(), part.end()) != whole.end();
}

ArchiveReportSettings SettingsOf(SimulatedMeter& meter)
{
    const CurrentData data = DecodeCurrentData(Span(RegisterBytes(meter.instrument().readInput(0x1000, 45))));
    return { data.SerialNumber, data.ForwardDecimals, data.ReverseDecimals };
}

constexpr std::uint16_t kSerial = sim::kBuiltInSerialNumber;

class StoreReading : public ::testing::TestWithParam<StoreBackend> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(meter_.isValid());
        ASSERT_TRUE(store_.isValid());
        ASSERT_TRUE(out_.isValid());
    }

    QStringList archiveArgs(QStringList extra = {}) const
    {
        return QStringList { QStringLiteral("archive"), QStringLiteral("hourly"), QStringLiteral("--db"),
            store_.address(), QStringLiteral("--out"), out_.path(), QStringLiteral("--quiet") }
        + meter_.connectionArgs() + extra;
    }

    // A run of mirat-read, counting the requests that reached the instrument.
    ReaderRun read(const QStringList& arguments)
    {
        meter_.sim().resetStats();
        ReaderRun run = RunReader(arguments);
        requests_ = meter_.sim().totalStats().requests;
        return run;
    }

    QString reportPath() const
    {
        return QDir(out_.path()).filePath(ArchiveReportFileName(ArchiveKind::Hourly, kSerial));
    }

    // The window writer's report of the simulator's records first .. first + count - 1.
    QByteArray windowReport(int first, int count)
    {
        QTemporaryDir dir;
        return ExpectedArchiveReport(
            meter_.instrument(), sim::ArchiveKind::Hourly, first, count, SettingsOf(meter_), dir.path());
    }

    SimulatedMeter meter_ { Route::Tcp };
    TestStore store_ { GetParam() };
    QTemporaryDir out_;
    std::uint64_t requests_ = 0;
};

TEST_P(StoreReading, FirstRunStoresTheArchiveAndTheSecondMakesOneArchiveExchange)
{
    const ReaderRun first = read(archiveArgs());
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    // The current data, then every record once.
    EXPECT_EQ(requests_, 1u + kHourlyRecords);
    EXPECT_EQ(BytesOf(store_.records(kSerial)), SimHourlyRecords(meter_.instrument()));
    RunRecord run = store_.lastRun();
    EXPECT_EQ(run.outcome, RunOutcome::Read);
    EXPECT_EQ(run.operation, RunOperation::Archive);
    EXPECT_EQ(run.recordsRead, kHourlyRecords);
    EXPECT_EQ(run.recordsStored, kHourlyRecords);
    EXPECT_TRUE(run.meter.has_value());
    // Without --report the store is the only output.
    EXPECT_FALSE(QFile::exists(reportPath()));

    const ReaderRun second = read(archiveArgs());
    ASSERT_EQ(second.code, 0) << second.err.toStdString();
    EXPECT_EQ(requests_, 2u) << "the current data and the newest record alone";
    EXPECT_EQ(store_.records(kSerial).size(), std::size_t(kHourlyRecords));
    run = store_.lastRun();
    EXPECT_EQ(run.outcome, RunOutcome::Read);
    EXPECT_EQ(run.recordsRead, 0);
    EXPECT_EQ(run.recordsStored, 0);
    EXPECT_TRUE(Lines(second.out).contains(QStringLiteral("Сохранено новых записей: 0"))) << second.out.toStdString();
}

TEST_P(StoreReading, NewRecordsAreReadExactlyAndTheReportPairsThemWithTheStoredOne)
{
    const ReaderRun first = read(archiveArgs({ QStringLiteral("--report") }));
    ASSERT_EQ(first.code, 0) << first.err.toStdString();
    // The whole archive on the first run: the window's report of it, byte for byte.
    EXPECT_EQ(FileBytes(reportPath()), windowReport(0, kHourlyRecords));

    constexpr int kAdded = 3;
    for (int i = 0; i < kAdded; ++i)
        meter_.sim().appendHourlyRecords();
    const ReaderRun second = read(archiveArgs({ QStringLiteral("--report") }));
    ASSERT_EQ(second.code, 0) << second.err.toStdString();
    // The current data, the new records and the stored one the reading stops at.
    EXPECT_EQ(requests_, 1u + kAdded + 1u);
    EXPECT_EQ(BytesOf(store_.records(kSerial)), SimHourlyRecords(meter_.instrument()));
    EXPECT_EQ(store_.lastRun().recordsStored, kAdded);
    EXPECT_TRUE(Lines(second.out).contains(QStringLiteral("Прочитано записей: 3"))) << second.out.toStdString();
    // The new records and the stored one before them, as the window writes them.
    EXPECT_EQ(FileBytes(reportPath()), windowReport(kHourlyRecords - 1, kAdded + 1));
}

TEST_P(StoreReading, AWrappedArchiveIsReadUpToWhereItWasAndKeepsWhatDroppedOff)
{
    meter_.instrument().setArchiveCapacity(sim::ArchiveKind::Hourly, kHourlyRecords);
    const std::vector<ArchiveRecordBytes> before = SimHourlyRecords(meter_.instrument());
    ASSERT_EQ(read(archiveArgs()).code, 0);

    constexpr int kAdded = 5;
    for (int i = 0; i < kAdded; ++i)
        meter_.sim().appendHourlyRecords();
    const std::vector<ArchiveRecordBytes> after = SimHourlyRecords(meter_.instrument());
    ASSERT_EQ(after.size(), std::size_t(kHourlyRecords)) << "the oldest records dropped";
    ASSERT_NE(after.front(), before.front());

    const ReaderRun run = read(archiveArgs());
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(requests_, 1u + kAdded + 1u);
    const std::vector<ArchiveRecordBytes> stored = BytesOf(store_.records(kSerial));
    EXPECT_EQ(stored.size(), std::size_t(kHourlyRecords + kAdded));
    EXPECT_TRUE(ContainsRun(stored, before));
    EXPECT_TRUE(ContainsRun(stored, after));
    EXPECT_EQ(store_.lastRun().conflicts, 0);
}

TEST_P(StoreReading, FullReadsTheWholeArchiveAgainAndStoresNothingTwice)
{
    ASSERT_EQ(read(archiveArgs()).code, 0);
    const ReaderRun full = read(archiveArgs({ QStringLiteral("--full") }));
    ASSERT_EQ(full.code, 0) << full.err.toStdString();
    EXPECT_EQ(requests_, 1u + kHourlyRecords);
    EXPECT_EQ(BytesOf(store_.records(kSerial)), SimHourlyRecords(meter_.instrument()));
    const RunRecord run = store_.lastRun();
    EXPECT_EQ(run.recordsRead, kHourlyRecords);
    EXPECT_EQ(run.recordsStored, 0);
    EXPECT_EQ(run.recordsUnchanged, kHourlyRecords);
}

TEST_P(StoreReading, CountBoundsHowFarBack)
{
    const ReaderRun run = read(archiveArgs({ QStringLiteral("--count"), QStringLiteral("4") }));
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    // Four report lines' worth: the newest five records, as the window reads them.
    EXPECT_EQ(requests_, 1u + 5u);
    const std::vector<ArchiveRecordBytes> all = SimHourlyRecords(meter_.instrument());
    EXPECT_EQ(BytesOf(store_.records(kSerial)), std::vector<ArchiveRecordBytes>(all.end() - 5, all.end()));
    // What lies below the bound was left out by choice: the next run does not go after it.
    ASSERT_EQ(read(archiveArgs()).code, 0);
    EXPECT_EQ(requests_, 2u);
}

TEST_P(StoreReading, AStoppedRunKeepsWhatItReadAndTheNextReadsOnIntoTheGap)
{
    meter_.sim().faults().replyDelayMs = 40;
    bool interrupted = false;
    meter_.sim().resetStats();
    const ReaderRun stopped = RunReader(archiveArgs(), QStringLiteral("C"), [&](QProcess& process) {
        // The current data and a few records: the reading is well under way.
        if (meter_.sim().totalStats().requests < 6) return false;
        interrupted = ::kill(pid_t(process.processId()), SIGINT) == 0;
        return true;
    });
    ASSERT_TRUE(interrupted);
    EXPECT_EQ(stopped.code, 130) << stopped.err.toStdString();
    const std::vector<ArchiveRecordBytes> kept = BytesOf(store_.records(kSerial));
    const std::vector<ArchiveRecordBytes> all = SimHourlyRecords(meter_.instrument());
    ASSERT_GE(kept.size(), 4u);
    ASSERT_LT(kept.size(), all.size());
    // The newest records, each whole.
    EXPECT_EQ(kept, std::vector<ArchiveRecordBytes>(all.end() - std::ptrdiff_t(kept.size()), all.end()));
    const RunRecord run = store_.lastRun();
    EXPECT_EQ(run.outcome, RunOutcome::Stopped);
    EXPECT_EQ(run.recordsStored, int(kept.size()));

    meter_.sim().faults().replyDelayMs = 0;
    const ReaderRun next = read(archiveArgs());
    ASSERT_EQ(next.code, 0) << next.err.toStdString();
    EXPECT_EQ(BytesOf(store_.records(kSerial)), all);
    EXPECT_EQ(store_.lastRun().recordsStored, kHourlyRecords - int(kept.size()));
}

TEST_P(StoreReading, AMeterLostMidwayLeavesWhatWasReadStoredAndTheRunSaysWhy)
{
    // The current data and five records, then the instrument hangs up.
    meter_.sim().faults().closeAfterRequests = 6;
    const ReaderRun lost = read(archiveArgs());
    EXPECT_EQ(lost.code, 4) << lost.err.toStdString();
    const std::vector<ArchiveRecordBytes> kept = BytesOf(store_.records(kSerial));
    const std::vector<ArchiveRecordBytes> all = SimHourlyRecords(meter_.instrument());
    ASSERT_EQ(kept.size(), 5u);
    EXPECT_EQ(kept, std::vector<ArchiveRecordBytes>(all.end() - 5, all.end()));
    const RunRecord run = store_.lastRun();
    EXPECT_EQ(run.outcome, RunOutcome::InstrumentFailed);
    EXPECT_FALSE(run.message.isEmpty());
    EXPECT_EQ(run.recordsStored, 5);

    meter_.sim().faults().closeAfterRequests = 0;
    ASSERT_EQ(read(archiveArgs()).code, 0);
    EXPECT_EQ(BytesOf(store_.records(kSerial)), all);
}

TEST_P(StoreReading, ExportGivesTheWindowsReportAndTheSameFiguresAsCsv)
{
    ASSERT_EQ(read(archiveArgs()).code, 0);
    const QStringList exportArgs { QStringLiteral("export"), QStringLiteral("--db"), store_.address(),
        QStringLiteral("--meter"), QString::number(kSerial), QStringLiteral("--archive"), QStringLiteral("hourly") };

    // To standard output, bytes untouched.
    QProcess process;
    process.setProcessEnvironment(JobEnvironment());
    process.start(ReaderProgram(), exportArgs + QStringList { QStringLiteral("--format"), QStringLiteral("report") });
    ASSERT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const QByteArray report = process.readAllStandardOutput();
    EXPECT_EQ(report, windowReport(0, kHourlyRecords));

    const QString csvPath = QDir(out_.path()).filePath(QStringLiteral("hourly.csv"));
    const ReaderRun csv = RunReader(exportArgs
        + QStringList { QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("--out"), csvPath });
    ASSERT_EQ(csv.code, 0) << csv.err.toStdString();
    EXPECT_TRUE(csv.out.isEmpty());
    const QStringList rows = QString::fromUtf8(FileBytes(csvPath)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), kHourlyRecords); // a header and a row per pair
    // The report's data lines carry the same volumes, with the report's own spacing.
    const QList<QByteArray> reportLines = report.split('\n');
    ASSERT_GE(reportLines.size(), kHourlyRecords - 1 + 3);
    for (int pair = 0; pair < kHourlyRecords - 1; ++pair) {
        const QStringList cells = rows[pair + 1].split(QLatin1Char(','));
        const QList<QByteArray> columns = reportLines[pair + 3].split('\t');
        ASSERT_GE(cells.size(), 7);
        ASSERT_GE(columns.size(), 3);
        EXPECT_EQ(cells[0], QString()); // a meter read without a targets file has no name
        EXPECT_EQ(cells[1], QString::number(kSerial));
        const auto earlier
            = ArchiveTimeOf(ArchiveKind::Hourly, DecodeArchiveRecord(SimRecord(meter_.instrument(), pair)));
        ASSERT_TRUE(earlier);
        // The record's own time with the offset of the computer's zone, which the meter's clock is taken to keep.
        EXPECT_EQ(cells[2], StoreTimes::OffsetText(StoreTimes::RecordStart(*earlier, StoreTimes::ComputerZone())));
        EXPECT_EQ(cells[4], QString::fromLatin1(columns[1].trimmed())) << pair;
        EXPECT_EQ(cells[5], QString::fromLatin1(columns[2].trimmed())) << pair;
    }

    // The dates choose the records: the last day alone.
    const auto newest
        = ArchiveTimeOf(ArchiveKind::Hourly, DecodeArchiveRecord(SimRecord(meter_.instrument(), kHourlyRecords - 1)));
    ASSERT_TRUE(newest);
    const QString day = QDate(newest->year, newest->month, newest->day).toString(Qt::ISODate);
    const ReaderRun oneDay = RunReader(
        exportArgs + QStringList { QStringLiteral("--format"), QStringLiteral("csv"), QStringLiteral("--from"), day });
    ASSERT_EQ(oneDay.code, 0) << oneDay.err.toStdString();
    for (const QString& row : oneDay.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).mid(1))
        EXPECT_TRUE(row.section(QLatin1Char(','), 2, 2).startsWith(day)) << row.toStdString();
}

TEST_P(StoreReading, CurrentClockAndConfigReadingsAreKeptWithTheirRuns)
{
    for (const char* command : { "current", "clock", "config" }) {
        const ReaderRun run = read(
            QStringList { QLatin1String(command), QStringLiteral("--db"), store_.address() } + meter_.connectionArgs());
        ASSERT_EQ(run.code, 0) << command << run.err.toStdString();
        const RunRecord stored = store_.lastRun();
        EXPECT_EQ(stored.outcome, RunOutcome::Read) << command;
        EXPECT_EQ(RunOperationName(stored.operation, stored.archive), QLatin1String(command));
        EXPECT_TRUE(stored.meter.has_value()) << command;
    }
    const auto store = store_.open();
    ASSERT_TRUE(store);
    const auto meters = store->meters();
    ASSERT_TRUE(meters.ok());
    ASSERT_EQ(meters.value->size(), 1u);
    EXPECT_EQ(meters.value->front().serialNumber, kSerial);
}

TEST_P(StoreReading, AnUnreachableMeterIsARunThatSaysSo)
{
    const RefusingPort nobody;
    const QStringList connection { QStringLiteral("--tcp"), nobody.endpoint() };
    const ReaderRun run = read(QStringList { QStringLiteral("archive"), QStringLiteral("hourly"),
                                   QStringLiteral("--db"), store_.address(), QStringLiteral("--quiet") }
        + connection);
    EXPECT_EQ(run.code, 3) << run.err.toStdString();
    const RunRecord stored = store_.lastRun();
    EXPECT_EQ(stored.outcome, RunOutcome::NotConnected);
    EXPECT_FALSE(stored.message.isEmpty());
    EXPECT_FALSE(stored.meter.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Backends, StoreReading, ::testing::Values(StoreBackend::Sqlite, StoreBackend::Postgres), BackendName);

TEST(StoreReadingOverALine, APseudoTerminalReadsOnlyWhatIsNew)
{
    SimulatedMeter meter(Route::Pty);
    ASSERT_TRUE(meter.isValid());
    TestStore store(StoreBackend::Sqlite);
    const QStringList arguments = QStringList { QStringLiteral("archive"), QStringLiteral("hourly"),
        QStringLiteral("--db"), store.address(), QStringLiteral("--quiet") }
        + meter.connectionArgs();
    ASSERT_EQ(RunReader(arguments).code, 0);
    EXPECT_EQ(BytesOf(store.records(kSerial)), SimHourlyRecords(meter.instrument()));

    meter.sim().appendHourlyRecords();
    meter.sim().resetStats();
    const ReaderRun run = RunReader(arguments);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(meter.sim().totalStats().requests, 1u + 2u);
    EXPECT_EQ(BytesOf(store.records(kSerial)), SimHourlyRecords(meter.instrument()));
}

// Two readers of the same fleet at once into one PostgreSQL database.
TEST(StoreReadingShared, TwoProcessesStoreEveryRecordExactlyOnce)
{
    constexpr int kMeters = 3;
    sim::Scenario scenario = StillScenario();
    scenario.fleetSize = kMeters;
    sim::Simulator simulator(scenario);
    ASSERT_NE(simulator.startTcp(), 0);
    TestStore store(StoreBackend::Postgres);
    ASSERT_TRUE(store.isValid());
    QTemporaryDir dir;
    QByteArray targets;
    for (int i = 0; i < kMeters; ++i)
        targets += QStringLiteral("meter%1,tcp:127.0.0.1:%2\n").arg(i).arg(simulator.tcpPorts().at(i)).toUtf8();
    const QString targetsPath = dir.filePath(QStringLiteral("targets.csv"));
    ASSERT_TRUE(WriteFile(targetsPath, targets));

    const QStringList arguments { QStringLiteral("archive"), QStringLiteral("hourly"), QStringLiteral("--db"),
        store.address(), QStringLiteral("--targets"), targetsPath, QStringLiteral("--quiet"),
        QStringLiteral("--json") };
    QProcess readers[2];
    for (QProcess& reader : readers) {
        reader.setProcessEnvironment(JobEnvironment());
        reader.start(ReaderProgram(), arguments);
    }
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return readers[0].state() == QProcess::NotRunning && readers[1].state() == QProcess::NotRunning; },
        90000));
    int stored = 0;
    for (QProcess& reader : readers) {
        EXPECT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
        // JSON Lines: one object a meter, then the summary.
        QJsonArray rows;
        for (const QByteArray& line : reader.readAllStandardOutput().split('\n')) {
            const QJsonObject object = QJsonDocument::fromJson(line).object();
            if (object.value("type") == "meter") rows.append(object);
        }
        ASSERT_EQ(rows.size(), kMeters);
        for (const QJsonValue row : rows)
            stored += row.toObject().value("values").toObject().value("records_stored").toInt();
    }
    EXPECT_EQ(stored, kMeters * kHourlyRecords) << "each record stored by one of the two";
    for (int i = 0; i < kMeters; ++i) {
        std::vector<ArchiveRecordBytes> expected = SimHourlyRecords(simulator.instrument(i));
        EXPECT_EQ(BytesOf(store.records(simulator.serialNumber(i))), expected) << i;
    }
    const auto opened = store.open();
    ASSERT_TRUE(opened);
    const auto runs = opened->recentRuns(100);
    ASSERT_TRUE(runs.ok());
    EXPECT_EQ(runs.value->size(), std::size_t(2 * kMeters));
    for (const RunRecord& run : *runs.value)
        EXPECT_EQ(run.conflicts, 0);
}

// What the operator gets from a store that cannot be used: exit 5 naming the
// store, and nothing changed in it.
struct StoreRefusal {
    const char* name;
    std::function<QString(QTemporaryDir&)> prepare; // the --db text
    int code;
    const char* said; // in the message
};

class BadStore : public ::testing::TestWithParam<StoreRefusal> { };

TEST_P(BadStore, EndsWithItsCodeAndANameForTheStore)
{
    SimulatedMeter meter(Route::Tcp);
    ASSERT_TRUE(meter.isValid());
    QTemporaryDir dir;
    const QString address = GetParam().prepare(dir);
    const QString path = dir.filePath(QStringLiteral("store"));
    const QByteArray before = FileBytes(path);
    meter.sim().resetStats();
    const ReaderRun run = RunReader(QStringList { QStringLiteral("archive"), QStringLiteral("hourly"),
                                        QStringLiteral("--db"), address, QStringLiteral("--quiet") }
        + meter.connectionArgs());
    EXPECT_EQ(run.code, GetParam().code) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QString::fromUtf8(GetParam().said))) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("secret"))) << run.err.toStdString();
    EXPECT_EQ(meter.sim().totalStats().requests, 0u) << "the store is checked before the meter is reached";
    EXPECT_EQ(FileBytes(path), before);
}

const StoreRefusal kRefusals[] = {
    { "NotAStore",
        [](QTemporaryDir& dir) {
            const QString path = dir.filePath(QStringLiteral("store"));
            WriteFile(path, QByteArray("Заводской номер\t1234\r\n"));
            return path;
        },
        5, "не является хранилищем" },
    { "FolderMissing", [](QTemporaryDir& dir) { return dir.filePath(QStringLiteral("none/meters.db")); }, 5,
        "none/meters.db" },
    { "ServerNotListening",
        [](QTemporaryDir&) {
            static const RefusingPort nobody;
            return QStringLiteral("postgresql://mirat@%1/meters").arg(nobody.endpoint());
        },
        5, "Нет связи с сервером хранилища" },
    { "PasswordInAddress", [](QTemporaryDir&) { return QStringLiteral("postgresql://mirat:secret@127.0.0.1/meters"); },
        2, "содержит пароль" },
};

INSTANTIATE_TEST_SUITE_P(Stores, BadStore, ::testing::ValuesIn(kRefusals),
    [](const ::testing::TestParamInfo<StoreRefusal>& info) { return std::string(info.param.name); });

TEST(BadStoreFile, AReadOnlyStoreIsRefusedWithEverythingKept)
{
    SimulatedMeter meter(Route::Tcp);
    ASSERT_TRUE(meter.isValid());
    TestStore store(StoreBackend::Sqlite);
    const QStringList arguments = QStringList { QStringLiteral("archive"), QStringLiteral("hourly"),
        QStringLiteral("--db"), store.address(), QStringLiteral("--quiet") }
        + meter.connectionArgs();
    ASSERT_EQ(RunReader(arguments).code, 0);
    meter.sim().appendHourlyRecords();
    const QByteArray before = FileBytes(store.address());
    {
        const ReadOnlyFile readOnly(store.address());
        if (!readOnly.active()) GTEST_SKIP() << "the file system cannot make a file read-only here";
        const ReaderRun run = RunReader(arguments);
        EXPECT_EQ(run.code, 5) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("только для чтения"))) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(store.address())) << run.err.toStdString();
    }
    EXPECT_EQ(FileBytes(store.address()), before);
    EXPECT_EQ(store.records(kSerial).size(), std::size_t(kHourlyRecords));
}

TEST(ExportCommandLine, RefusalsNameTheirOption)
{
    const struct {
        QStringList arguments;
        const char* option;
    } cases[] = {
        { Args({ "export", "--meter", "1", "--archive", "hourly", "--format", "csv" }), "--db" },
        { Args({ "export", "--db", "x.db", "--archive", "hourly", "--format", "report" }), "--format" },
        { Args({ "export", "--db", "x.db", "--meter", "1", "--archive", "yearly", "--format", "csv" }), "--archive" },
        { Args({ "export", "--db", "x.db", "--meter", "1", "--archive", "daily", "--format", "xls" }), "--format" },
        { Args({ "export", "--db", "x.db", "--meter", "1", "--archive", "daily", "--format", "csv", "--from",
              "2024-02-30" }),
            "--from" },
        { Args({ "export", "--db", "x.db", "--meter", "1", "--archive", "daily", "--format", "csv", "--from",
              "2024-03-02", "--to", "2024-03-01" }),
            "--from" },
        { Args({ "export", "--db", "x.db", "--meter", "1", "--archive", "daily", "--format", "csv", "--tcp", "h" }),
            "--tcp" },
    };
    for (const auto& c : cases) {
        const ReaderRun run = RunReader(c.arguments);
        EXPECT_EQ(run.code, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("mirat-read: ") + QLatin1String(c.option)))
            << run.err.toStdString();
    }
}

} // namespace
