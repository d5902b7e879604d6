// SPDX-License-Identifier: GPL-3.0-or-later
// Stores 100,000 hourly records into an SQLite store and into a PostgreSQL
// store on a throwaway server on 127.0.0.1, through the program's own store
// (one transaction per meter's batch, as a reading stores them), then stores
// them all again (every record found unchanged), and prints records per second;
// then once more into a new store through the store's own thread, as mirat-read
// hands it the batches, each awaited from this thread's event loop.
// Then reads an unchanged 1300-record hourly archive again over TCP against the
// simulator, as mirat-read --db does, incrementally and with --full, and prints
// how many times faster the incremental re-read is.

#include "BenchClock.h"

#include "cli/LinkMeterReader.h"
#include "cli/ReadProgram.h"
#include "common/PostgresCluster.h"
#include "sim/ArchiveEntry.h"
#include "sim/BuiltInInstrument.h"
#include "sim/Scenario.h"
#include "sim/Simulator.h"
#include "store/MeterStore.h"
#include "store/StoreThread.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QThread>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>
#include <future>
#include <optional>
#include <vector>

namespace {

constexpr int kMeters = 50;
constexpr int kRecordsPerMeter = 2000;
constexpr int kRecords = kMeters * kRecordsPerMeter;
constexpr double kSqliteTarget = 50000;

// A meter's hourly archive: consecutive hours, counters that keep growing.
std::vector<ArchiveRecordBytes> HourlyArchive(int meter)
{
    const QDateTime start(QDate(2023, 1, 1), QTime(0, 0), QTimeZone::utc());
    std::vector<ArchiveRecordBytes> records;
    records.reserve(kRecordsPerMeter);
    for (int step = 0; step < kRecordsPerMeter; ++step) {
        const QDateTime at = start.addSecs(3600LL * step);
        sim::ArchiveEntry entry;
        entry.hour = static_cast<std::uint8_t>(at.time().hour());
        entry.day = static_cast<std::uint8_t>(at.date().day());
        entry.month = static_cast<std::uint8_t>(at.date().month());
        entry.yearOfCentury = static_cast<std::uint8_t>(at.date().year() - 2000);
        entry.agcVoltageHundredths = static_cast<std::uint16_t>(100 + step % 900);
        entry.failureCount = static_cast<std::uint16_t>(step % 7);
        entry.forwardTotal = 1000000LL * meter + 137LL * step;
        entry.reverseTotal = 3LL * step;
        entry.workTimeSeconds = 3600 * step;
        entry.pressure = 2.0f + static_cast<float>(step % 50) * 0.1f;
        const sim::RecordBytes encoded = entry.encode();
        ArchiveRecordBytes bytes {};
        std::copy(encoded.begin(), encoded.end(), bytes.begin());
        records.push_back(bytes);
    }
    return records;
}

struct Pass {
    BenchSample sample;
    ArchiveWriteCounts counts;
    bool ok = false;
};

Pass StoreFleet(MeterStore& store, const std::vector<std::vector<ArchiveRecordBytes>>& fleet)
{
    Pass pass;
    const BenchClock clock;
    for (int meter = 0; meter < kMeters; ++meter) {
        const auto id = store.registerMeter(static_cast<std::uint16_t>(1000 + meter),
            QStringLiteral("meter-%1").arg(meter), QDateTime::currentDateTimeUtc());
        if (!id.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(StoreErrorText(id.error)));
            return pass;
        }
        ArchiveBatch batch;
        batch.meter = *id.value;
        batch.records = fleet[static_cast<std::size_t>(meter)];
        const auto counts = store.storeArchiveRecords(batch);
        if (!counts.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(StoreErrorText(counts.error)));
            return pass;
        }
        pass.counts.inserted += counts.value->inserted;
        pass.counts.unchanged += counts.value->unchanged;
        pass.counts.conflicts += counts.value->conflicts;
    }
    pass.sample = clock.elapsed();
    pass.ok = true;
    return pass;
}

void PrintPass(const char* store, const char* what, const Pass& pass)
{
    if (!pass.ok) {
        std::printf("%-10s %-6s failed\n", store, what);
        return;
    }
    // Per second of this thread's CPU as well: on a busy machine the wall time
    // also counts the time spent waiting for a processor.
    std::printf("%-10s %-6s %8.0f records/s %8.0f per CPU s  %6.3f s wall %6.3f s CPU  inserted %d, unchanged %d, "
                "conflicts %d\n",
        store, what, kRecords / pass.sample.wallSeconds, kRecords / pass.sample.cpuSeconds, pass.sample.wallSeconds,
        pass.sample.cpuSeconds, pass.counts.inserted, pass.counts.unchanged, pass.counts.conflicts);
}

// Both passes into one store; the first pass's rate in records per second, 0 on failure.
double Measure(
    const char* name, const StoreLocation& location, const std::vector<std::vector<ArchiveRecordBytes>>& fleet)
{
    auto opened = MeterStore::open(location);
    if (!opened.ok()) {
        std::printf("%-10s cannot open: %s\n", name, qPrintable(StoreErrorText(opened.error)));
        return 0;
    }
    const Pass first = StoreFleet(**opened.value, fleet);
    PrintPass(name, "new", first);
    PrintPass(name, "again", StoreFleet(**opened.value, fleet));
    return first.ok ? kRecords / first.sample.wallSeconds : 0;
}

// One meter's registration and batch a job on the store's thread, each awaited before the next is given.
Task<Pass> StoreFleetThroughThread(StoreThread& thread, const std::vector<std::vector<ArchiveRecordBytes>>& fleet)
{
    using Counts = StoreResult<ArchiveWriteCounts>;
    Pass pass;
    const BenchClock clock;
    for (int meter = 0; meter < kMeters; ++meter) {
        std::function<Counts(MeterStore&)> job = [meter, &fleet](MeterStore& store) {
            const auto id = store.registerMeter(static_cast<std::uint16_t>(1000 + meter),
                QStringLiteral("meter-%1").arg(meter), QDateTime::currentDateTimeUtc());
            if (!id.ok()) return Counts::failed(id.error);
            ArchiveBatch batch;
            batch.meter = *id.value;
            batch.records = fleet[static_cast<std::size_t>(meter)];
            return store.storeArchiveRecords(batch);
        };
        const Counts counts = co_await thread.ask<Counts>(std::move(job), Counts::failed({}));
        if (!counts.ok()) {
            std::fprintf(stderr, "%s\n", qPrintable(StoreErrorText(counts.error)));
            co_return pass;
        }
        pass.counts.inserted += counts.value->inserted;
        pass.counts.unchanged += counts.value->unchanged;
    }
    pass.sample = clock.elapsed();
    pass.ok = true;
    co_return pass;
}

// Opens a new store on its thread, stores the fleet through it, closes it: the wall time of the batches.
Task<void> MeasureThroughThread(
    const char* name, StoreLocation location, const std::vector<std::vector<ArchiveRecordBytes>>& fleet)
{
    StoreThread::Opened opened = co_await StoreThread::Open(location);
    if (const StoreError* error = std::get_if<StoreError>(&opened)) {
        std::printf("%-10s thread cannot open: %s\n", name, qPrintable(StoreErrorText(*error)));
        co_return;
    }
    StoreThread& thread = *std::get<std::unique_ptr<StoreThread>>(opened);
    const Pass pass = co_await StoreFleetThroughThread(thread, fleet);
    co_await thread.close();
    if (!pass.ok) {
        std::printf("%-10s thread failed\n", name);
        co_return;
    }
    // The calling thread's CPU is not the work's: only the wall time tells.
    std::printf("%-10s thread %8.0f records/s                    %6.3f s wall  inserted %d\n", name,
        kRecords / pass.sample.wallSeconds, pass.sample.wallSeconds, pass.counts.inserted);
}

void RunOnTheEventLoop(Task<void> task)
{
    bool done = false;
    Start(std::move(task), [&done] {
        done = true;
        QCoreApplication::exit(0);
    });
    if (!done) QCoreApplication::exec();
}

constexpr int kReReadRecords = 1300;
constexpr double kReReadTarget = 100;
// A quick instrument's time to answer (a Modbus TCP to RS-485 converter at 9600 baud takes ten times as long).
constexpr int kInstrumentReplyMs = 5;

// The built-in instrument standing still with `records` hourly records, on a
// thread of its own so that this thread's reader is all that is timed.
class ArchiveSimulator {
public:
    ArchiveSimulator(int records, int replyDelayMs)
    {
        std::promise<quint16> ready;
        auto port = ready.get_future();
        thread_.reset(QThread::create([records, replyDelayMs, &ready] {
            const QDateTime at(QDate(2024, 3, 5), QTime(14, 30), QTimeZone::utc());
            sim::Scenario scenario = sim::BuiltInScenario();
            scenario.instrument
                = sim::BuiltInInstrument(at, { records, sim::kBuiltInDailyRecords, sim::kBuiltInMonthlyRecords });
            scenario.instrument.liveData = false;
            scenario.instrument.clockRunning = false;
            scenario.faults.replyDelayMs = replyDelayMs;
            sim::Simulator simulator(scenario);
            ready.set_value(simulator.startTcp());
            QEventLoop loop;
            loop.exec(); // until the thread is told to quit
            simulator.stop();
        }));
        thread_->start();
        port_ = port.get();
    }
    ~ArchiveSimulator()
    {
        thread_->quit();
        thread_->wait();
    }
    quint16 port() const { return port_; }

private:
    std::unique_ptr<QThread> thread_;
    quint16 port_ = 0;
};

// One run of mirat-read's program in this process, on the main event loop; its wall time.
double ReadOnce(const QStringList& arguments, bool& ok)
{
    QString out;
    QString err;
    QTextStream outStream(&out);
    QTextStream errStream(&err);
    StopRequest stop;
    const MeterReaderFactory makeReader = [&stop] { return std::make_unique<LinkMeterReader>(stop, QLatin1Char('.')); };
    std::optional<int> code;
    const BenchClock clock;
    Start(RunReadProgram(arguments, { outStream, errStream, false }, makeReader, stop, SteadyClock()), [&](int result) {
        code = result;
        QCoreApplication::exit(0);
    });
    if (!code) QCoreApplication::exec();
    const double seconds = clock.elapsed().wallSeconds;
    ok = code == 0;
    if (!ok) std::fprintf(stderr, "mirat-read ended with %d: %s\n", code.value_or(-1), qPrintable(err));
    return seconds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) / 2]; // the lower of two middles: the full re-read is not made slower
}

void MeasureReRead(const char* name, const QString& store, quint16 port)
{
    const QStringList arguments { QStringLiteral("archive"), QStringLiteral("hourly"), QStringLiteral("--db"), store,
        QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--quiet") };
    bool ok = true;
    const double first = ReadOnce(arguments, ok); // the store fills
    std::vector<double> incremental;
    std::vector<double> full;
    for (int i = 0; ok && i < 2; ++i)
        full.push_back(ReadOnce(arguments + QStringList { QStringLiteral("--full") }, ok));
    for (int i = 0; ok && i < 7; ++i)
        incremental.push_back(ReadOnce(arguments, ok));
    if (!ok) {
        std::printf("%-10s re-read failed\n", name);
        return;
    }
    const double ratio = Median(full) / Median(incremental);
    std::printf("%-10s first %6.3f s, full re-read %6.3f s, incremental %7.4f s (medians): %.0fx faster, "
                "against a target of %.0fx: %.2fx\n",
        name, first, Median(full), Median(incremental), ratio, kReReadTarget, ratio / kReReadTarget);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // "sqlite" or "postgresql" measures that store alone.
    const QStringList only = app.arguments().mid(1);
    const bool runSqlite = only.isEmpty() || only.contains(QStringLiteral("sqlite"));
    const bool runPostgres = only.isEmpty() || only.contains(QStringLiteral("postgresql"));
    std::vector<std::vector<ArchiveRecordBytes>> fleet;
    for (int meter = 0; meter < kMeters; ++meter)
        fleet.push_back(HourlyArchive(meter));
    std::printf(
        "%d hourly records: %d meters of %d, one transaction per meter\n\n", kRecords, kMeters, kRecordsPerMeter);

    // SQLite in write-ahead-log mode with synchronous=NORMAL, as every store is opened.
    QTemporaryDir dir;
    StoreLocation sqlite;
    sqlite.filePath = dir.filePath(QStringLiteral("bench.db"));
    const double sqliteRate = runSqlite ? Measure("SQLite", sqlite, fleet) : 0;
    if (runSqlite) {
        StoreLocation threaded = sqlite;
        threaded.filePath = dir.filePath(QStringLiteral("thread.db"));
        RunOnTheEventLoop(MeasureThroughThread("SQLite", threaded, fleet));
    }

    PostgresCluster cluster;
    if (!runPostgres) {
    } else if (cluster.start() && cluster.createDatabase(QStringLiteral("bench"))) {
        cluster.exportPassword();
        StoreLocation postgres;
        postgres.backend = StoreBackend::PostgreSql;
        postgres.user = cluster.user();
        postgres.host = QStringLiteral("127.0.0.1");
        postgres.port = cluster.port();
        postgres.database = QStringLiteral("bench");
        Measure("PostgreSQL", postgres, fleet);
        if (cluster.createDatabase(QStringLiteral("thread"))) {
            postgres.database = QStringLiteral("thread");
            RunOnTheEventLoop(MeasureThroughThread("PostgreSQL", postgres, fleet));
        }
    } else {
        std::printf("PostgreSQL not measured: %s\n", qPrintable(cluster.errorText()));
    }

    if (runSqlite)
        std::printf("\nSQLite: %.0f records/s against a target of %.0f: %.2fx\n", sqliteRate, kSqliteTarget,
            sqliteRate / kSqliteTarget);

    // An unchanged 1300-record hourly archive read again over TCP against the
    // simulator: incrementally (down to the newest record, which is stored) and
    // whole (--full). On loopback a reply takes a tenth of a millisecond, so the
    // store's fixed cost per run (opening it, the run's rows, the checkpoint on
    // closing) weighs most; an instrument that takes a few milliseconds per
    // reply, as any real one does, is measured beside it.
    std::printf("\nRe-read of an unchanged %d-record hourly archive over TCP, mirat-read --db in this process:\n",
        kReReadRecords);
    for (const int replyDelayMs : { 0, kInstrumentReplyMs }) {
        ArchiveSimulator simulator(kReReadRecords, replyDelayMs);
        if (!simulator.port()) {
            std::printf("Re-read not measured: the simulator did not start\n");
            break;
        }
        std::printf("replies after %d ms:\n", replyDelayMs);
        if (runSqlite)
            MeasureReRead("SQLite", dir.filePath(QStringLiteral("reread%1.db").arg(replyDelayMs)), simulator.port());
        const QString database = QStringLiteral("reread%1").arg(replyDelayMs);
        if (runPostgres && cluster.isRunning() && cluster.createDatabase(database))
            MeasureReRead("PostgreSQL", cluster.url(database), simulator.port());
    }
    return 0;
}
