// Stores 100,000 hourly records into an SQLite store and into a PostgreSQL
// store on a throwaway server on 127.0.0.1, through the program's own store
// (one transaction per meter's batch, as a reading stores them), then stores
// them all again (every record found unchanged), and prints records per second.

#include "BenchClock.h"

#include "common/PostgresCluster.h"
#include "sim/ArchiveEntry.h"
#include "store/MeterStore.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cstdio>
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
    } else {
        std::printf("PostgreSQL not measured: %s\n", qPrintable(cluster.errorText()));
    }

    if (runSqlite)
        std::printf("\nSQLite: %.0f records/s against a target of %.0f: %.2fx\n", sqliteRate, kSqliteTarget,
            sqliteRate / kSqliteTarget);

    // ---------------------------------------------------------------------------
    // Incremental against full re-read of an unchanged 1300-record hourly archive
    // over TCP against the simulator: to be measured here once mirat-read reads
    // archives incrementally into the store. Not measured yet.
    // ---------------------------------------------------------------------------
    std::printf(
        "Incremental re-read against full re-read: not measured yet (needs the reader's incremental reading)\n");
    return 0;
}
