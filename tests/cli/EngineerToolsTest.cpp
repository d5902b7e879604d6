// SPDX-License-Identifier: GPL-3.0-or-later
// What mirat-read gives for programs, read as a metering engineer reads it:
// the CSV export loaded by PostgreSQL's \copy and by Python's csv and float,
// under a Russian locale as under C; exports of consecutive periods added up;
// the store's typed columns queried by psql without casts; jq over every JSON
// line. The tools are the real ones, against the simulated instrument and a
// throwaway PostgreSQL server.
#include "CliTestSupport.h"
#include "SimulatedMeter.h"
#include "common/SharedPostgresCluster.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <memory>
#include <unistd.h>

using namespace clitest;

namespace {

// The locale nearly every reader run and every tool here gets; its decimal separator is a comma,
// so any number for programs that followed the locale would show a comma where the C locale gives
// a point.
const QString kRussian = QStringLiteral("ru_RU.UTF-8");
// Given as --tz; the third psql case below expects record_start to lie three hours before the
// local hour, the offset this zone has in 2024.
const QString kMoscow = QStringLiteral("Europe/Moscow");

// Each call makes a fresh database on the shared cluster, named by process id and a per-process
// count (process 4242's second call gives tools_4242_1), so test processes sharing the cluster
// never reuse a name; on failure it records a test failure and returns an empty name, which
// callers assert against.
QString NewDatabase()
{
    static int counter = 0;
    PostgresCluster* cluster = SharedPostgresCluster();
    const QString name = QStringLiteral("tools_%1_%2").arg(getpid()).arg(counter++);
    if (!cluster || !cluster->createDatabase(name)) {
        ADD_FAILURE() << "no test database";
        return {};
    }
    return name;
}

// code stays -1 when the tool is missing, did not start, or did not exit normally, so none of
// those can pass for a zero exit.
struct ToolRun {
    int code = -1;
    QByteArray out;
    QByteArray err;
};

// A tool of the engineer's, found on the PATH as a shell would find it.
ToolRun RunTool(const QString& tool, const QStringList& arguments, const QByteArray& input = {})
{
    ToolRun run;
    // An empty result means the tool is not on the PATH; the run then fails without starting
    // anything.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty()) {
        ADD_FAILURE() << tool.toStdString() << " is not installed (scripts/install-deps.sh installs it)";
        return run;
    }
    QProcess process;
    // Every tool runs under the Russian locale, the same one the exports are made under.
    process.setProcessEnvironment(JobEnvironment(kRussian));
    process.start(program, arguments);
    if (!process.waitForStarted(10000)) {
        ADD_FAILURE() << tool.toStdString() << " did not start";
        return run;
    }
    // The input is written whole and the channel closed, so a tool reading standard input, such as
    // jq, sees its end and finishes.
    process.write(input);
    process.closeWriteChannel();
    // After a minute the tool is killed and reaped so no process outlives the test; its output so
    // far is still returned.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << tool.toStdString() << " did not end";
    }
    // A crash or kill counts as -1, not as the exit code Qt reports for it.
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// -X skips any psqlrc, -A and -t print bare values joined by "|", and ON_ERROR_STOP makes a failed
// statement give a non-zero exit, which is why answers compare as text such as "479|...|t|t".
ToolRun Psql(const QString& database, const QString& command)
{
    return RunTool(QStringLiteral("psql"),
        { QStringLiteral("-X"), QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-v"),
            QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), SharedPostgresCluster()->url(database), QStringLiteral("-c"),
            command });
}

// An unreadable or missing file gives empty bytes rather than a failure.
QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The data rows of an export's CSV, split into fields (no field of these rows is quoted).
std::vector<QStringList> CsvRows(const QByteArray& csv)
{
    std::vector<QStringList> rows;
    // Lines are split on CRLF only and the first (the header) is skipped; SkipEmptyParts drops the
    // empty piece after the final CRLF, while an export with bare LF endings would come out as one
    // header line and no rows.
    const QStringList lines = QString::fromUtf8(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lines.size(); ++i)
        rows.push_back(lines[i].split(u','));
    return rows;
}

// The forward volume of the rows in hundredths of m3, added exactly.
qint64 ForwardHundredths(const std::vector<QStringList>& rows)
{
    qint64 total = 0;
    for (const QStringList& row : rows)
        total += std::llround(row.value(4).toDouble() * 100);
    return total;
}

class EngineerTools : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(meter_.isValid());
        ASSERT_TRUE(dir_.isValid());
    }

    // Names a file inside the temporary folder, removed with it at the end of the test.
    QString path(const char* name) const { return dir_.filePath(QLatin1String(name)); }

    // The meter's archive read into the store, under the Russian locale, its clock in Moscow's time.
    void readInto(const QString& store, const char* kind)
    {
        // --out keeps the reader's own files inside the temporary folder.
        const ReaderRun run = RunReader(
            QStringList { QStringLiteral("archive"), QLatin1String(kind), QStringLiteral("--db"), store,
                QStringLiteral("--tz"), kMoscow, QStringLiteral("--quiet"), QStringLiteral("--out"), dir_.path() }
                + meter_.connectionArgs(),
            kRussian);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
    }

    // Without --out in more, the export is written to standard output, which the tests read from
    // run.out.
    ReaderRun exportOf(const QString& store, const char* kind, const char* format, QStringList more = {},
        const QString& locale = kRussian)
    {
        return RunReader(
            QStringList { QStringLiteral("export"), QStringLiteral("--db"), store, QStringLiteral("--archive"),
                QLatin1String(kind), QStringLiteral("--format"), QLatin1String(format) }
                + more,
            locale);
    }

    // The whole built-in history (480 hours, 62 days, 24 months) up to a June morning of 2024.
    SimulatedMeter meter_ { Route::Tcp, StillBuiltInScenario(QDateTime(QDate(2024, 6, 20), QTime(7, 8, 9), Qt::UTC)) };
    // Holds the store, the exports and the reader's files for one test.
    QTemporaryDir dir_;
};

TEST_F(EngineerTools, ACsvExportedUnderARussianLocaleLoadsIntoPostgresAndPythonUnchanged)
{
    const QString store = path("meters.db");
    readInto(store, "hourly");
    const QString csvPath = path("hourly.csv");
    const ReaderRun exported = exportOf(store, "hourly", "csv", { QStringLiteral("--out"), csvPath });
    ASSERT_EQ(exported.code, 0) << exported.err.toStdString();
    // The file written under the Russian locale is the reference every later check is made
    // against.
    const QByteArray csv = FileBytes(csvPath);
    // Numbers for programs do not change with the locale.
    EXPECT_EQ(exportOf(store, "hourly", "csv", {}, QStringLiteral("C")).out.toUtf8(), csv);
    const std::vector<QStringList> rows = CsvRows(csv);
    // 479 interval rows, one fewer than the 480 records counted with jq below.
    ASSERT_EQ(rows.size(), 479u);
    // The instrument's pressure both ways a float prints: exact eighths by hand, the rest by printf.
    QSet<QString> pressures;
    for (const QStringList& row : rows)
        pressures.insert(row.value(10));
    // Many distinct pressure texts, so both loaders below meet many values rather than one
    // repeated.
    EXPECT_GT(pressures.size(), 10);

    // The script turns columns 4, 5, 6, 8 and 10 into floats and 1 and 9 into ints; any field
    // Python cannot parse raises, giving the non-zero exit the next assertion catches.
    const ToolRun python = RunTool(QStringLiteral("python3"),
        { QStringLiteral("-c"),
            QStringLiteral("import csv, sys\n"
                           "rows = list(csv.reader(open(sys.argv[1], encoding='utf-8', newline='')))[1:]\n"
                           "total = 0\n"
                           "for r in rows:\n"
                           "    numbers = [float(r[i]) for i in (4, 5, 6, 8, 10)] + [int(r[1]), int(r[9])]\n"
                           "    total += round(numbers[0] * 100)\n"
                           "print(len(rows), total)\n"),
            csvPath });
    ASSERT_EQ(python.code, 0) << python.err.toStdString();
    // Python must see the same row count and the same rounded forward total as the C++ parse.
    EXPECT_EQ(python.out.trimmed(), QStringLiteral("%1 %2").arg(rows.size()).arg(ForwardHundredths(rows)).toUtf8());

    const QString database = NewDatabase();
    ASSERT_FALSE(database.isEmpty());
    // \copy maps CSV fields to columns by position, so this column order must match the export's;
    // numeric columns accept no decimal comma, so locale-formatted numbers would fail the load.
    ASSERT_EQ(Psql(database,
                  QStringLiteral("CREATE TABLE intervals (meter text, serial_number integer, started timestamptz,"
                                 " ended timestamptz, forward_m3 numeric, reverse_m3 numeric, work_time_s integer,"
                                 " fault_code text, agc_voltage_v numeric, failures integer, pressure numeric)"))
                  .code,
        0);
    // \copy reads the file in the psql client, so the server needs no access to the temporary
    // folder; HEADER true skips the first line.
    const ToolRun copied
        = Psql(database, QStringLiteral("\\copy intervals FROM '%1' WITH (FORMAT csv, HEADER true)").arg(csvPath));
    ASSERT_EQ(copied.code, 0) << copied.err.toStdString();
    // The columns check, in order: the row count, the exact numeric forward sum in hundredths,
    // that some row's pressure equals the first row's pressure text (the part before any comma),
    // and that the earliest start equals the first row's start text read as timestamptz.
    const ToolRun loaded = Psql(database,
        QStringLiteral("SELECT count(*), sum(forward_m3) * 100, sum(CASE WHEN pressure = CAST(split_part('%1', ',', 1)"
                       " AS numeric) THEN 1 ELSE 0 END) > 0, min(started) = CAST('%2' AS timestamptz) FROM intervals")
            .arg(rows.front().value(10), rows.front().value(2)));
    ASSERT_EQ(loaded.code, 0) << loaded.err.toStdString();
    // The sum prints with two decimals, hence ".00" after the hundredths computed in C++.
    EXPECT_EQ(
        loaded.out.trimmed(), QStringLiteral("%1|%2.00|t|t").arg(rows.size()).arg(ForwardHundredths(rows)).toUtf8());
}

TEST_F(EngineerTools, ExportsOfConsecutiveDaysAndMonthsAddUpToTheExportOfBoth)
{
    const QString store = path("meters.db");
    readInto(store, "hourly");
    readInto(store, "monthly");
    // Exports one --from/--to window and returns its forward hundredths and its row count.
    const auto forward = [&](const char* kind, const QString& from, const QString& to) {
        const ReaderRun run
            = exportOf(store, kind, "csv", { QStringLiteral("--from"), from, QStringLiteral("--to"), to });
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        const std::vector<QStringList> rows = CsvRows(run.out.toUtf8());
        return std::pair(ForwardHundredths(rows), rows.size());
    };
    // Days of the middle of the hourly archive: by dates, and by days from 06:00 to 06:00.
    const std::vector<QStringList> all = CsvRows(exportOf(store, "hourly", "csv").out.toUtf8());
    ASSERT_GT(all.size(), 100u);
    // The first ten characters of the middle row's start are its ISO date; a day from the middle
    // keeps both following days inside the archive.
    const QDate day = QDate::fromString(all[all.size() / 2].value(2).left(10), Qt::ISODate);
    ASSERT_TRUE(day.isValid());
    const QString d1 = day.toString(Qt::ISODate);
    const QString d2 = day.addDays(1).toString(Qt::ISODate);
    const auto first = forward("hourly", d1, d1);
    const auto second = forward("hourly", d2, d2);
    const auto both = forward("hourly", d1, d2);
    // A single date as both bounds yields the whole day's 24 hours, so --to with a date takes in
    // that entire day.
    EXPECT_EQ(first.second, 24u);
    EXPECT_EQ(second.second, 24u);
    // Adjacent days must add up exactly: no hour is lost or counted twice at the boundary.
    EXPECT_EQ(first.first + second.first, both.first);
    EXPECT_EQ(first.second + second.second, both.second);
    const QString six = QStringLiteral("T06:00");
    const QString d3 = day.addDays(2).toString(Qt::ISODate);
    // With a time on both bounds the window from 06:00 to 06:00 still holds 24 rows, so the shared
    // 06:00 bound belongs to only one of the two windows.
    const auto morning1 = forward("hourly", d1 + six, d2 + six);
    const auto morning2 = forward("hourly", d2 + six, d3 + six);
    const auto mornings = forward("hourly", d1 + six, d3 + six);
    EXPECT_EQ(morning1.second, 24u);
    EXPECT_EQ(morning1.first + morning2.first, mornings.first);
    EXPECT_EQ(morning1.second + morning2.second, mornings.second);

    // Two months of the monthly archive.
    const std::vector<QStringList> months = CsvRows(exportOf(store, "monthly", "csv").out.toUtf8());
    ASSERT_GT(months.size(), 4u);
    // The third monthly row's date; lastDay turns it into that month's final date, e.g. 2024-02
    // gives 2024-02-29.
    const QDate month = QDate::fromString(months[2].value(2).left(10), Qt::ISODate);
    const auto lastDay
        = [](const QDate& m) { return QDate(m.year(), m.month(), m.daysInMonth()).toString(Qt::ISODate); };
    const auto january = forward("monthly", month.toString(Qt::ISODate), lastDay(month));
    const auto february = forward("monthly", month.addMonths(1).toString(Qt::ISODate), lastDay(month.addMonths(1)));
    const auto both2 = forward("monthly", month.toString(Qt::ISODate), lastDay(month.addMonths(1)));
    // Each month's window holds exactly one monthly row and the two together hold two, whatever
    // months the names suggest.
    EXPECT_EQ(january.second, 1u);
    EXPECT_EQ(february.second, 1u);
    EXPECT_EQ(january.first + february.first, both2.first);
    EXPECT_EQ(both2.second, 2u);
}

// A store on PostgreSQL reached by libpq's keyword string: its times and
// numbers are typed, so plain SQL (and Grafana) needs no casts.
TEST_F(EngineerTools, PsqlQueriesTheStoresTypedColumnsWithoutCasts)
{
    const QString database = NewDatabase();
    ASSERT_FALSE(database.isEmpty());
    // arg(port) fills %1, then the two-argument arg fills %2 with the database and %3 with the
    // user.
    const QString address = QStringLiteral("host=127.0.0.1 port=%1 dbname=%2 user=%3 sslmode=disable")
                                .arg(SharedPostgresCluster()->port())
                                .arg(database, SharedPostgresCluster()->user());
    // The same --db option takes a libpq keyword string where other tests give a file path.
    readInto(address, "hourly");
    // A current reading fills current_readings and reading_runs, which the fourth to last cases
    // query.
    const ReaderRun current = RunReader(QStringList { QStringLiteral("current"), QStringLiteral("--db"), address,
                                            QStringLiteral("--tz"), kMoscow, QStringLiteral("--quiet") }
            + meter_.connectionArgs(),
        kRussian);
    ASSERT_EQ(current.code, 0) << current.err.toStdString();

    // Each query's output must match its answer exactly as psql prints it with -A -t.
    const struct {
        const char* query;
        const char* answer;
    } cases[] = {
        { "SELECT count(*) FROM archive_records WHERE kind = 'hourly' AND record_start > now() - interval '50 years'"
          " AND record_start < now()",
            "480" },
        { "SELECT count(DISTINCT record_date) = count(DISTINCT date_trunc('day', record_start AT TIME ZONE"
          " 'Europe/Moscow')) FROM archive_records",
            "t" },
        { "SELECT bool_and(record_start = record_date + make_interval(hours => hour) - interval '3 hours')"
          " FROM archive_records WHERE kind = 'hourly'",
            "t" },
        { "SELECT pg_typeof(read_at) || ' ' || pg_typeof(device_time) || ' ' || pg_typeof(flow_rate)"
          " FROM current_readings LIMIT 1",
            "timestamp with time zone timestamp with time zone double precision" },
        // The instrument's clock stands still in 2024; every reading was made later.
        { "SELECT bool_and(read_at > device_time AND started_at <= read_at) FROM current_readings JOIN reading_runs"
          " ON reading_runs.id = current_readings.run_id",
            "t" },
        { "SELECT time_zone FROM meters", "Europe/Moscow" },
    };
    // EXPECT rather than ASSERT, so every failing query is reported in one run.
    for (const auto& c : cases) {
        const ToolRun run = Psql(database, QLatin1String(c.query));
        EXPECT_EQ(run.code, 0) << c.query << ": " << run.err.toStdString();
        EXPECT_EQ(run.out.trimmed(), QByteArray(c.answer)) << c.query;
    }
}

TEST_F(EngineerTools, JqReadsEveryJsonLine)
{
    const QString store = path("meters.db");
    readInto(store, "hourly");
    const ReaderRun json = exportOf(store, "hourly", "json");
    ASSERT_EQ(json.code, 0) << json.err.toStdString();
    const qint64 csvTotal = ForwardHundredths(CsvRows(exportOf(store, "hourly", "csv").out.toUtf8()));
    // -s gathers every line into one array and -e makes jq exit non-zero on a false or null
    // result; the filter keeps interval lines whose start is a string and returns their count and
    // rounded forward hundredths.
    const ToolRun total = RunTool(QStringLiteral("jq"),
        { QStringLiteral("-e"), QStringLiteral("-s"),
            QStringLiteral("map(select(.type == \"interval\" and (.start | type) == \"string\")) |"
                           " [length, (map(.forward_m3 * 100 | round) | add)]") },
        json.out.toUtf8());
    ASSERT_EQ(total.code, 0) << total.err.toStdString();
    // jq prints the array over several lines, so all whitespace is removed before comparing with
    // the CSV totals.
    EXPECT_EQ(QString::fromUtf8(total.out).remove(QRegularExpression(QStringLiteral("\\s"))),
        QStringLiteral("[479,%1]").arg(csvTotal));

    // A reading's lines: "type" first in every one, the meter's own line small, the records a line each.
    const ReaderRun reading = RunReader(
        QStringList { QStringLiteral("archive"), QStringLiteral("hourly"), QStringLiteral("--json-records"),
            QStringLiteral("--quiet"), QStringLiteral("--out"), dir_.path(), QStringLiteral("--tz"), kMoscow }
            + meter_.connectionArgs(),
        kRussian);
    ASSERT_EQ(reading.code, 0) << reading.err.toStdString();
    // keys_unsorted keeps each object's key order as written, so the first key of every line is
    // printed, one per line.
    const ToolRun firstKeys = RunTool(
        QStringLiteral("jq"), { QStringLiteral("-r"), QStringLiteral("keys_unsorted[0]") }, reading.out.toUtf8());
    ASSERT_EQ(firstKeys.code, 0) << firstKeys.err.toStdString();
    const QStringList keys = QString::fromUtf8(firstKeys.out).split(u'\n', Qt::SkipEmptyParts);
    // 481 lines: the 480 records and one more.
    EXPECT_EQ(keys.size(), 481);
    EXPECT_EQ(keys.count(QStringLiteral("type")), keys.size());
    for (const QString& line : reading.out.split(u'\n', Qt::SkipEmptyParts))
        if (line.startsWith(QStringLiteral("{\"type\":\"meter\""))) {
            // Only lines whose text begins exactly with a compact "type":"meter" key are
            // size-checked, under 2000 bytes each.
            EXPECT_LT(line.toUtf8().size(), 2000);
        }
    // Checks 480 record lines, that pressure is a JSON number in every one, and that the first
    // record's time is ISO 8601 with a numeric offset.
    const ToolRun records = RunTool(QStringLiteral("jq"),
        { QStringLiteral("-e"), QStringLiteral("-s"),
            QStringLiteral("map(select(.type == \"record\")) | [length, (map(.pressure_kgf_cm2 | type) | unique),"
                           " (.[0].time | test(\"^[0-9-]{10}T[0-9:]{8}[+-][0-9]{2}:[0-9]{2}$\"))]") },
        reading.out.toUtf8());
    ASSERT_EQ(records.code, 0) << records.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(records.out).remove(QRegularExpression(QStringLiteral("\\s"))),
        QStringLiteral("[480,[\"number\"],true]"));

    // One type for a key wherever it comes: the count of records read is a number with and without the store.
    for (const QStringList& extra : { QStringList {}, QStringList { QStringLiteral("--db"), store } }) {
        const ReaderRun run
            = RunReader(QStringList { QStringLiteral("archive"), QStringLiteral("hourly"), QStringLiteral("--json"),
                            QStringLiteral("--quiet"), QStringLiteral("--out"), dir_.path() }
                + meter_.connectionArgs() + extra);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        const ToolRun count = RunTool(QStringLiteral("jq"),
            { QStringLiteral("-e"),
                QStringLiteral("(.values.records_read | type) == \"number\" and (has(\"records\") | not)") },
            run.out.toUtf8());
        EXPECT_EQ(count.code, 0) << run.out.toStdString();
    }

    // The instrument's floats in the fewest digits that give them back.
    const ReaderRun config = RunReader(
        QStringList { QStringLiteral("config"), QStringLiteral("--json") } + meter_.connectionArgs(), kRussian);
    ASSERT_EQ(config.code, 0) << config.err.toStdString();
    // The closing brace means this key ends its object.
    EXPECT_TRUE(config.out.contains(QStringLiteral("\"zero_offset_voltage_v\":0.012}"))) << config.out.toStdString();
}

// Every number in the lines for people takes the locale's separator, the totals and hours as the flow.
TEST_F(EngineerTools, TheLinesForPeopleWriteEveryNumberAsTheLocaleDoes)
{
    // A digit, a point or comma, and a digit; match() finds only the first such place, so each
    // line counts once however many numbers it holds.
    static const QRegularExpression decimal(QStringLiteral("\\d([.,])\\d"));
    for (const auto& [locale, point] :
        { std::pair(kRussian, QStringLiteral(",")), std::pair(QStringLiteral("C"), QStringLiteral(".")) }) {
        const ReaderRun run = RunReader(QStringList { QStringLiteral("current") } + meter_.connectionArgs(), locale);
        ASSERT_EQ(run.code, 0) << run.err.toStdString();
        int numbers = 0;
        for (const QString& line : run.out.split(u'\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(QStringLiteral("Текущее время"))) continue; // a date, not a number
            const QRegularExpressionMatch match = decimal.match(line);
            if (!match.hasMatch()) continue;
            ++numbers;
            // The separator must be the comma under the Russian locale and the point under C.
            EXPECT_EQ(match.captured(1), point) << locale.toStdString() << ": " << line.toStdString();
        }
        EXPECT_EQ(numbers, 6) << run.out.toStdString(); // flow, two totals, two times, pressure
    }
}

} // namespace
