// SPDX-License-Identifier: GPL-3.0-or-later
// mirat-read status as a monitoring system runs it: the real program over real
// stores (SQLite and PostgreSQL) whose readings lie at times before the real
// now, and the plugin's exit code and lines for each mix of meters.

#include "CliTestSupport.h"
#include "SimulatedMeter.h"

#include "common/SharedPostgresCluster.h"
#include "store/MeterStore.h"

#include <QAtomicInt>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <unistd.h>

using namespace clitest;

namespace {

enum class Backend { Sqlite, Postgres };

// Joins the process id with a counter, so parallel test processes and successive cases in one
// process each get a database of their own; process 4321 gives status_4321_0, then status_4321_1.
QString UniqueDatabaseName()
{
    static QAtomicInt counter;
    return QStringLiteral("status_%1_%2").arg(getpid()).arg(counter.fetchAndAddRelaxed(1));
}

// How long ago a meter was last read; never when empty.
struct MeterAge {
    const char* name;
    // Empty means the meter's only run never connected, so no reading of it exists.
    std::optional<qint64> secondsAgo;
};

// One row of the table: the meters to put in the store, the exit code status must give, and how
// its first line must begin.
struct StatusCase {
    const char* name;
    std::vector<MeterAge> meters;
    int code;
    const char* firstLine; // the start of the summary line
};

// Lets the test framework name a case by its row name when it prints the parameter.
void PrintTo(const StatusCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 3600;

// Thresholds at their defaults: warning 2h, critical 6h.
const StatusCase kStatusCases[] = {
    { "AllFresh", { { "north", 5 * kMinute }, { "south", 20 * kMinute } }, 0,
        "MIRAT OK - 2 meters, newest reading 5m ago | " },
    { "OneLate", { { "north", 5 * kMinute }, { "south", 3 * kHour } }, 1,
        "MIRAT WARNING - 2 meters, 1 late, newest reading 5m ago | " },
    { "OneStale", { { "north", 5 * kMinute }, { "south", 3 * kHour }, { "west", 7 * kHour } }, 2,
        "MIRAT CRITICAL - 3 meters, 1 late, 1 stale, newest reading 5m ago | " },
    { "OneNeverRead", { { "north", 5 * kMinute }, { "east", std::nullopt } }, 2,
        "MIRAT CRITICAL - 2 meters, 1 never read, newest reading 5m ago | " },
    { "EmptyStore", {}, 3, "MIRAT UNKNOWN - " },
};

// Each case is a backend crossed with a row, and each gets a store of its own, opened fresh in
// SetUp.
class StatusCheck : public ::testing::TestWithParam<std::tuple<Backend, StatusCase>> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        // SQLite uses a file in the temporary folder; PostgreSQL gets a new database in the shared
        // cluster.
        if (std::get<0>(GetParam()) == Backend::Sqlite) {
            address_ = dir_.filePath(QStringLiteral("meters.db"));
        } else {
            PostgresCluster* cluster = SharedPostgresCluster();
            const QString name = UniqueDatabaseName();
            ASSERT_TRUE(cluster && cluster->createDatabase(name))
                << (cluster ? cluster->errorText().toStdString() : "");
            address_ = cluster->url(name);
        }
        // The address is parsed the same way the program parses --db, so the test writes the very
        // store that status later opens.
        const auto location = ParseStoreLocation(address_);
        ASSERT_TRUE(std::holds_alternative<StoreLocation>(location));
        auto opened = MeterStore::open(std::get<StoreLocation>(location));
        ASSERT_TRUE(opened.ok()) << StoreErrorText(opened.error).toStdString();
        store_ = std::move(*opened.value);
    }

    // A --targets run of the meter that ended `secondsAgo` ago, read or (never) not connected.
    void addMeter(const MeterAge& meter, std::uint16_t serial)
    {
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // The never-read meter still needs a time for its run, so it gets one a minute ago.
        const QDateTime at = now.addSecs(-meter.secondsAgo.value_or(60));
        const auto run
            = store_->beginRun({ RunOperation::Current, std::nullopt, QString::fromUtf8(meter.name), QString(), at });
        ASSERT_TRUE(run.ok());
        // A run ended NotConnected, with no meter registered, is all the store holds of this
        // meter, which status must report as never read.
        if (!meter.secondsAgo) {
            ASSERT_TRUE(
                store_->finishRun(*run.value, { RunOutcome::NotConnected, QStringLiteral("refused"), 0, at }).ok());
            return;
        }
        // Only a read meter is registered and tied to its run, so the run's end time becomes its
        // last reading.
        const auto id = store_->registerMeter(serial, QString::fromUtf8(meter.name), at);
        ASSERT_TRUE(id.ok());
        ASSERT_TRUE(store_->setRunMeter(*run.value, *id.value).ok());
        ASSERT_TRUE(store_->finishRun(*run.value, { RunOutcome::Read, QString(), 0, at }).ok());
        ids_[QString::fromUtf8(meter.name)] = *id.value;
    }

    QTemporaryDir dir_;
    QString address_;
    std::unique_ptr<MeterStore> store_;
    std::map<QString, MeterId> ids_;
};

TEST_P(StatusCheck, ExitsAndSummarisesAsAMonitoringPluginDoes)
{
    const StatusCase& row = std::get<1>(GetParam());
    // Each meter gets its own serial, counting up from 100.
    std::uint16_t serial = 100;
    for (const MeterAge& meter : row.meters)
        addMeter(meter, serial++);
    const ReaderRun run = RunReader(Args({ "status", "--db" }) << address_);
    EXPECT_EQ(run.code, row.code) << run.out.toStdString() << run.err.toStdString();
    const QStringList lines = Lines(run.out);
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_TRUE(lines.front().startsWith(QString::fromUtf8(row.firstLine))) << lines.front().toStdString();
    // An empty store has only the UNKNOWN summary, with no counts and no meter lines.
    if (row.meters.empty()) return;
    // The performance data after the bar counts the meters, with a minimum of 0 and no thresholds.
    EXPECT_TRUE(lines.front().contains(QStringLiteral("meters=%1;;;0").arg(row.meters.size())))
        << lines.front().toStdString();
    // One line for the summary, then one for each meter.
    ASSERT_EQ(lines.size(), qsizetype(row.meters.size() + 1)) << run.out.toStdString();
    for (const MeterAge& meter : row.meters) {
        const QString start = QString::fromUtf8(meter.name);
        const auto line
            = std::find_if(lines.begin() + 1, lines.end(), [&](const QString& l) { return l.startsWith(start); });
        ASSERT_NE(line, lines.end()) << meter.name;
        if (!meter.secondsAgo) {
            EXPECT_TRUE(line->contains(QStringLiteral(": CRITICAL, never read"))) << line->toStdString();
        } else {
            // Mirrors the default thresholds, each strictly exceeded: 7h gives CRITICAL, 3h gives
            // WARNING, 20m gives OK.
            const char* state = *meter.secondsAgo > 6 * kHour ? "CRITICAL"
                : *meter.secondsAgo > 2 * kHour               ? "WARNING"
                                                              : "OK";
            EXPECT_TRUE(line->contains(QStringLiteral("): %1, last reading ").arg(QLatin1String(state))))
                << line->toStdString();
        }
    }

    // The same for programs: the summary first, then a line a meter.
    const ReaderRun json = RunReader(Args({ "status", "--json", "--db" }) << address_);
    EXPECT_EQ(json.code, row.code);
    const std::vector<QJsonObject> objects = JsonLines(json.out);
    // The JSON form must carry the same content, one object for the summary and one for each
    // meter.
    ASSERT_EQ(objects.size(), row.meters.size() + 1);
    EXPECT_EQ(objects.front().value(QStringLiteral("type")).toString(), QStringLiteral("status"));
    EXPECT_EQ(objects.front().value(QStringLiteral("code")).toInt(), row.code);
    // The raw text is checked as well, because the type key must come first in each serialized
    // line.
    EXPECT_TRUE(json.out.startsWith(QStringLiteral("{\"type\":")));
}

// Two backends times five rows make ten cases, named like Sqlite_OneLate.
INSTANTIATE_TEST_SUITE_P(Stores, StatusCheck,
    ::testing::Combine(::testing::Values(Backend::Sqlite, Backend::Postgres), ::testing::ValuesIn(kStatusCases)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param) == Backend::Sqlite ? "Sqlite_" : "Postgres_")
            + std::get<1>(info.param).name;
    });

// Thresholds of the command line move the line between states.
TEST(Status, ThresholdsOfTheCommandLineDecideTheState)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString address = dir.filePath(QStringLiteral("meters.db"));
    {
        auto opened = MeterStore::open(std::get<StoreLocation>(ParseStoreLocation(address)));
        ASSERT_TRUE(opened.ok());
        MeterStore& store = **opened.value;
        // One meter, last read 40 minutes ago, against which each row's thresholds are tried.
        const QDateTime at = QDateTime::currentDateTimeUtc().addSecs(-40 * kMinute);
        const auto run
            = store.beginRun({ RunOperation::Current, std::nullopt, QStringLiteral("north"), QString(), at });
        const auto id = store.registerMeter(7, QStringLiteral("north"), at);
        ASSERT_TRUE(run.ok() && id.ok());
        ASSERT_TRUE(store.setRunMeter(*run.value, *id.value).ok());
        ASSERT_TRUE(store.finishRun(*run.value, { RunOutcome::Read, QString(), 0, at }).ok());
    }
    // Against 40 minutes: the defaults give OK; a 30m warning gives WARNING; a 10m warning with a
    // 1800s critical gives CRITICAL; 1d and 2d give OK; an unreadable time, a warning above the
    // critical, a missing value or an unknown option each give UNKNOWN.
    const struct {
        std::vector<const char*> options;
        int code;
    } rows[] = {
        { {}, 0 },
        { { "--warning", "30m" }, 1 },
        { { "--warning", "10m", "--critical", "1800s" }, 2 },
        { { "--warning", "1d", "--critical", "2d" }, 0 },
        { { "--warning", "2x" }, 3 },
        { { "--warning", "3h", "--critical", "1h" }, 3 },
        { { "--critical" }, 3 },
        { { "--frobnicate" }, 3 },
    };
    for (const auto& row : rows) {
        QStringList args = Args({ "status", "--db" }) << address;
        for (const char* option : row.options)
            args << QString::fromUtf8(option);
        const ReaderRun run = RunReader(args);
        EXPECT_EQ(run.code, row.code) << args.join(QLatin1Char(' ')).toStdString() << "\n" << run.out.toStdString();
        // Even usage errors answer in the plugin's form.
        EXPECT_TRUE(run.out.startsWith(QStringLiteral("MIRAT "))) << run.out.toStdString();
    }
    // A store that is not there is UNKNOWN, and none is made.
    const QString missing = dir.filePath(QStringLiteral("none.db"));
    const ReaderRun run = RunReader(Args({ "status", "--db" }) << missing);
    EXPECT_EQ(run.code, 3);
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("MIRAT UNKNOWN - "))) << run.out.toStdString();
    // Status only opens an existing store and never creates one.
    EXPECT_FALSE(QFile::exists(missing));
}

// Records missing from an archive are counted between its first and newest stored record.
TEST(Status, CountsTheRecordsMissingFromEachArchive)
{
    SimulatedMeter meter(Route::Tcp);
    QTemporaryDir dir;
    ASSERT_TRUE(meter.isValid() && dir.isValid());
    const QString address = dir.filePath(QStringLiteral("meters.db"));
    // A real hourly reading fills the store with the simulator's kHourlyRecords records.
    const ReaderRun filled
        = RunReader(Args({ "archive", "hourly", "--quiet", "--db" }) << address << meter.connectionArgs());
    ASSERT_EQ(filled.code, 0) << filled.err.toStdString();
    const ReaderRun whole = RunReader(Args({ "status", "--db" }) << address);
    EXPECT_EQ(whole.code, 0) << whole.out.toStdString();
    // With nothing missing, the text reports 0 of the whole span.
    EXPECT_TRUE(whole.out.contains(QStringLiteral("missing records: hourly 0 of %1").arg(kHourlyRecords)))
        << whole.out.toStdString();
    {
        // Three hours out of the middle, as a reading that never reached them would leave it.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("gaps"));
        db.setDatabaseName(address);
        ASSERT_TRUE(db.open());
        QSqlQuery query(db);
        // Deleting the 11th to 13th records by time keeps the first and newest, so the span stays
        // the same and exactly three records fall inside it as gaps.
        ASSERT_TRUE(query.exec(QStringLiteral("DELETE FROM archive_records WHERE record_time IN (SELECT record_time"
                                              " FROM archive_records ORDER BY record_time LIMIT 3 OFFSET 10)")));
        EXPECT_EQ(query.numRowsAffected(), 3);
    }
    // The connection is removed only after the block has destroyed the handle that used it.
    QSqlDatabase::removeDatabase(QStringLiteral("gaps"));
    const ReaderRun gaps = RunReader(Args({ "status", "--json", "--db" }) << address);
    const std::vector<QJsonObject> objects = JsonLines(gaps.out);
    ASSERT_EQ(objects.size(), 2u) << gaps.out.toStdString();
    // The summary's total over all archives equals the hourly gap, since only hourly was read.
    EXPECT_EQ(objects.front().value(QStringLiteral("missing_records")).toInt(), 3);
    const QJsonObject hourly
        = objects.back().value(QStringLiteral("archives")).toObject().value(QStringLiteral("hourly")).toObject();
    EXPECT_EQ(hourly.value(QStringLiteral("missing")).toInt(), 3);
    // The stored count drops by the same three: 30 becomes 27.
    EXPECT_EQ(hourly.value(QStringLiteral("stored")).toInt(), kHourlyRecords - 3);
}

} // namespace
