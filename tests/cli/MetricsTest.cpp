// SPDX-License-Identifier: GPL-3.0-or-later
// --metrics: the real mirat-read writes Prometheus's text format at the end of
// a run; the values against what the simulated instrument holds, and a whole
// fleet with faults checked by the real promtool.

#include "CliTestSupport.h"
#include "SimFleetProcess.h"
#include "SimulatedMeter.h"
#include "common/RefusingPort.h"

#include "instrument/CurrentData.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <charconv>
#include <cmath>
#include <deque>
#include <map>
#include <string>

using namespace clitest;

namespace {

// One sample of the file: its name, labels and value.
struct Sample {
    // Metric name as matched by the line pattern: lower-case letters and underscores only.
    QString name;
    // Label values are kept exactly as written in the file, still escaped, because Samples does
    // not unescape them.
    std::map<QString, QString> labels;
    double value = 0;
};

// Splits exposition text into samples, skipping blank rows and '#' rows. A row that does not match
// the pattern fails the test but is skipped, so one bad row does not stop the rest of the checks.
std::vector<Sample> Samples(const QByteArray& text)
{
    // Captures the name, the optional text inside the braces and the value after a single space. A
    // row with no braces leaves capture 2 empty, so the label loop below finds nothing.
    static const QRegularExpression line(QStringLiteral("^([a-z_]+)(?:\\{(.*)\\})? (\\S+)$"));
    // A value may hold any escaped character, so an escaped quote such as \" does not end it
    // early.
    static const QRegularExpression label(QStringLiteral("([a-z_]+)=\"((?:[^\"\\\\]|\\\\.)*)\""));
    std::vector<Sample> samples;
    for (const QString& row : QString::fromUtf8(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (row.startsWith(QLatin1Char('#'))) continue;
        const auto match = line.match(row);
        EXPECT_TRUE(match.hasMatch()) << row.toStdString();
        if (!match.hasMatch()) continue;
        Sample sample { match.captured(1), {}, match.captured(3).toDouble() };
        for (auto it = label.globalMatch(match.captured(2)); it.hasNext();) {
            const auto found = it.next();
            sample.labels[found.captured(1)] = found.captured(2);
        }
        samples.push_back(sample);
    }
    return samples;
}

// The value of a metric for a meter (and further labels); NaN when it is missing.
double ValueOf(const std::vector<Sample>& samples, const QString& name, const QString& meter,
    const std::map<QString, QString>& more = {})
{
    // Returns the first matching sample in file order. With an empty extra-label map, that is the
    // first sample of the name that passes the meter filter.
    for (const Sample& s : samples) {
        if (s.name != name) continue;
        // A null meter string skips the meter check entirely. A non-null one needs an exact label
        // match, so a sample without a meter label is passed over.
        if (!meter.isNull()
            && (!s.labels.count(QStringLiteral("meter")) || s.labels.at(QStringLiteral("meter")) != meter))
            continue;
        bool all = true;
        // Every extra label must be present and equal. The escaped form is compared, because
        // Samples keeps label values escaped.
        for (const auto& [key, value] : more)
            all = all && s.labels.count(key) && s.labels.at(key) == value;
        if (all) return s.value;
    }
    return std::nan("");
}

int CountOf(const std::vector<Sample>& samples, const QString& name)
{
    // Counts series by name alone. A count of 0 means the metric is absent, not that it holds
    // zero.
    return int(std::count_if(samples.begin(), samples.end(), [&](const Sample& s) { return s.name == name; }));
}

// The instrument's float as the reader hands it on: the shortest decimal that reads back as that float.
double AsDecimal(float value)
{
    char text[32];
    // std::to_chars on a float writes the shortest text that reads back as that float. Parsing
    // that text as a double gives, for example, 0.1f as exactly 0.1, not 0.100000001490116.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::stod(std::string(text, end));
}

// What the simulated instrument holds now, decoded as the reader decodes it.
CurrentData HeldBy(sim::Instrument& instrument)
{
    // Decoded with the reader's own decoder, so expected values start from the same fields the
    // reader saw.
    return DecodeCurrentData(Span(RegisterBytes(instrument.readInput(0x1000, 45))));
}

TEST(Metrics, EveryQuantityOfAMeterReadHasTheValueTheInstrumentHolds)
{
    SimulatedMeter meter(Route::Tcp);
    QTemporaryDir dir;
    ASSERT_TRUE(meter.isValid() && dir.isValid());
    const QString file = dir.filePath(QStringLiteral("mirat.prom"));
    // The run's wall-clock seconds bracket the success timestamp checked below.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    const ReaderRun run = RunReader(Args({ "current", "--metrics" }) << file << meter.connectionArgs());
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const std::vector<Sample> samples = Samples(FileBytes(file));
    const CurrentData held = HeldBy(meter.instrument());
    const QString single; // a single meter has no targets name

    const QString port = meter.connectionArgs().at(1).section(QLatin1Char(':'), 1);
    const std::map<QString, QString> labels { { QStringLiteral("serial"), QString::number(held.SerialNumber) },
        { QStringLiteral("link"), QStringLiteral("tcp:127.0.0.1:%1").arg(port) } };
    // Equals 1 only on a series whose serial and link labels both match.
    EXPECT_EQ(ValueOf(samples, QStringLiteral("mirat_meter_up"), single, labels), 1);
    EXPECT_DOUBLE_EQ(ValueOf(samples, QStringLiteral("mirat_meter_flow_rate_cubic_meters_per_second"), single),
        AsDecimal(held.FlowRate) / 3600);
    EXPECT_DOUBLE_EQ(
        ValueOf(samples, QStringLiteral("mirat_meter_pressure_pascals"), single), AsDecimal(held.Pressure) * 98066.5);
    const auto total = [](std::uint64_t units, std::uint16_t decimals) {
        // Decimals 0 divides by 1, 1 divides by 10, and any other value divides by 100. For
        // example, 12345 units with 3 decimals expects 123.45.
        return double(units) / std::pow(10.0, decimals == 0 ? 0 : decimals == 1 ? 1 : 2);
    };
    EXPECT_DOUBLE_EQ(ValueOf(samples, QStringLiteral("mirat_meter_forward_cubic_meters_total"), single),
        total(held.ForwardTotal, held.ForwardDecimals));
    EXPECT_DOUBLE_EQ(ValueOf(samples, QStringLiteral("mirat_meter_reverse_cubic_meters_total"), single),
        total(held.ReverseTotal, held.ReverseDecimals));
    // The instrument's work time reaches the reader in hundredths of an hour.
    EXPECT_DOUBLE_EQ(ValueOf(samples, QStringLiteral("mirat_meter_work_time_seconds_total"), single),
        double(held.WorkTime / 36 * 36));
    const double success = ValueOf(samples, QStringLiteral("mirat_meter_last_success_timestamp_seconds"), single);
    EXPECT_GE(success, double(before));
    // One extra second allows for the timestamp landing on the second after the clock was last
    // read.
    EXPECT_LE(success, double(after + 1));
    EXPECT_EQ(ValueOf(samples, QStringLiteral("mirat_meter_retries"), single), 0);
    // A clean read emits no failure series at all, not a zero-valued one.
    EXPECT_EQ(CountOf(samples, QStringLiteral("mirat_meter_failures")), 0);
    EXPECT_GT(ValueOf(samples, QStringLiteral("mirat_meter_reading_duration_seconds"), single), 0);
    EXPECT_EQ(ValueOf(samples, QStringLiteral("mirat_run_meters_read"), QString()), 1);
    EXPECT_EQ(ValueOf(samples, QStringLiteral("mirat_run_meters_failed"), QString()), 0);
    EXPECT_EQ(ValueOf(samples, QStringLiteral("mirat_run_exit_code"), QString()), 0);
}

// Every fourth reply dropped: each dropped request is a time-out, asked again.
TEST(Metrics, RetriesAndTimeoutsOfAnArchiveReadingAndItsNewestRecordFromTheStore)
{
    SimulatedMeter meter(Route::Tcp);
    QTemporaryDir dir;
    ASSERT_TRUE(meter.isValid() && dir.isValid());
    // Every fourth reply is lost, so timeouts and retries are certain to occur.
    meter.sim().faults().dropEvery = 4;
    const QString file = dir.filePath(QStringLiteral("mirat.prom"));
    const QString store = dir.filePath(QStringLiteral("meters.db"));
    const ReaderRun run = RunReader(Args({ "archive", "hourly", "--timeout", "300", "--quiet", "--metrics" })
        << file << QStringLiteral("--db") << store << meter.connectionArgs());
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const std::vector<Sample> samples = Samples(FileBytes(file));
    const QString single;
    const double timeouts = ValueOf(samples, QStringLiteral("mirat_meter_failures"), single,
        { { QStringLiteral("reason"), QStringLiteral("timeout") } });
    EXPECT_GT(timeouts, 0);
    // Each timeout leads to exactly one retry, so the two counters must agree.
    EXPECT_EQ(ValueOf(samples, QStringLiteral("mirat_meter_retries"), single), timeouts);
    EXPECT_EQ(ValueOf(samples, QStringLiteral("mirat_meter_archive_records_read"), single), kHourlyRecords);
    // The newest hourly record's hour, as the instrument's clock (UTC here) stamped it.
    const int newest = meter.instrument().recordCount(sim::ArchiveKind::Hourly) - 1;
    const auto bytes = meter.instrument().record(sim::ArchiveKind::Hourly, newest);
    ASSERT_TRUE(bytes.has_value());
    const ArchiveRecord record = DecodeArchiveRecord(*bytes);
    // The record stores the year as an offset from 2000.
    const QDateTime hour(QDate(2000 + record.Year, record.Month, record.Day), QTime(record.Hour, 0), QTimeZone::utc());
    EXPECT_EQ(ValueOf(samples, QStringLiteral("mirat_meter_archive_newest_record_timestamp_seconds"), single,
                  { { QStringLiteral("archive"), QStringLiteral("hourly") } }),
        double(hour.toSecsSinceEpoch()));
    EXPECT_EQ(ValueOf(samples, QStringLiteral("mirat_meter_archive_missing_records"), single,
                  { { QStringLiteral("archive"), QStringLiteral("hourly") } }),
        0);
}

// Fifty meters, some silent, some refusing the connection, one named with
// every character a label value must escape: promtool reads the file as
// Prometheus would, and every meter has its line.
TEST(Metrics, AFleetOfFiftyWithFailuresPassesPromtool)
{
    const QString promtool = QStringLiteral("promtool");
    QProcess probe;
    // A missing promtool fails the test rather than skipping it.
    probe.start(promtool, { QStringLiteral("--version") });
    ASSERT_TRUE(probe.waitForFinished(10000) && probe.exitCode() == 0)
        << "promtool is missing (scripts/install-deps.sh installs the Debian package prometheus)";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SimFleetProcess good(Args({ "--tcp", "0", "--meters", "44" }));
    SimFleetProcess silent(Args({ "--tcp", "0", "--meters", "3", "--drop-every", "1" }));
    ASSERT_EQ(good.endpoints.size(), 44);
    ASSERT_EQ(silent.endpoints.size(), 3);
    // std::deque::emplace_back never relocates existing elements, so each earlier RefusingPort
    // stays in place while later ones are added.
    std::deque<RefusingPort> refusing; // kept refusing until the run is over
    QStringList lines;
    int g = 0, s = 0;
    // i%16==5 gives 5, 21 and 37, the three silent meters. i%16==9 gives 9, 25 and 41, the three
    // refusing ports. The remaining 44 take the good endpoints in order.
    for (int i = 0; i < 50; ++i) {
        QString endpoint;
        if (i % 16 == 5)
            endpoint = silent.endpoints.value(s++);
        else if (i % 16 == 9)
            endpoint = refusing.emplace_back().endpoint();
        else
            endpoint = good.endpoints.value(g++);
        // In C++ this literal is the text a \"quoted\" name, with a backslash before each quote.
        // Every other meter is meter01 to meter49, zero-padded.
        const QString name = i == 0 ? QStringLiteral("a \\\"quoted\\\" name")
                                    : QStringLiteral("meter%1").arg(i, 2, 10, QLatin1Char('0'));
        // Tags become labels too, their values escaped as the names are.
        const QString tags = i == 0 ? QStringLiteral(R"(,site=north,note=bay "B" \ 2)") : QString();
        // Each target line is name,tcp:endpoint, and only meter 0 has tags appended.
        lines << QStringLiteral("%1,tcp:%2").arg(name, endpoint) + tags;
    }
    ASSERT_EQ(g, 44);
    const QString targets = dir.filePath(QStringLiteral("fleet.csv"));
    ASSERT_TRUE(WriteFile(targets, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()));
    const QString file = dir.filePath(QStringLiteral("mirat.prom"));
    const ReaderRun run = RunReader(Args({ "current", "--timeout", "500", "--quiet", "--targets" })
        << targets << QStringLiteral("--out") << dir.path() << QStringLiteral("--metrics") << file);
    // Six meters fail (three silent, three refusing), and the run's exit code is expected to be 6.
    EXPECT_EQ(run.code, 6) << run.err.toStdString();

    QProcess check;
    // promtool reads the metrics file from standard input.
    check.setStandardInputFile(file);
    check.start(promtool, { QStringLiteral("check"), QStringLiteral("metrics") });
    ASSERT_TRUE(check.waitForFinished(30000));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString()
                                   << check.readAllStandardError().toStdString();

    const std::vector<Sample> samples = Samples(FileBytes(file));
    // Even a failed meter has an up series, so all 50 appear.
    EXPECT_EQ(CountOf(samples, QStringLiteral("mirat_meter_up")), 50);
    EXPECT_EQ(ValueOf(samples, QStringLiteral("mirat_run_meters_read"), QString()), 44);
    EXPECT_EQ(ValueOf(samples, QStringLiteral("mirat_run_meters_failed"), QString()), 6);
    EXPECT_EQ(ValueOf(samples, QStringLiteral("mirat_run_exit_code"), QString()), 6);
    // The name's backslashes and quotes come back whole once unescaped.
    EXPECT_TRUE(FileBytes(file).contains(R"(meter="a \\\"quoted\\\" name")"));
    // Both the meter and note values are passed in escaped form because Samples never unescapes
    // them.
    EXPECT_EQ(ValueOf(samples, QStringLiteral("mirat_meter_up"), QStringLiteral(R"(a \\\"quoted\\\" name)"),
                  { { QStringLiteral("site"), QStringLiteral("north") },
                      { QStringLiteral("note"), QStringLiteral(R"(bay \"B\" \\ 2)") } }),
        1);
    // Starts at 1 because meter 0 carries the special name and was checked above.
    for (int i = 1; i < 50; ++i) {
        const QString name = QStringLiteral("meter%1").arg(i, 2, 10, QLatin1Char('0'));
        const double up = ValueOf(samples, QStringLiteral("mirat_meter_up"), name);
        if (i % 16 == 5) {
            EXPECT_EQ(up, 0) << name.toStdString();
            // Silent meters must show a positive timeout count. Refusing ones must show exactly
            // one not_connected failure.
            EXPECT_GT(ValueOf(samples, QStringLiteral("mirat_meter_failures"), name,
                          { { QStringLiteral("reason"), QStringLiteral("timeout") } }),
                0)
                << name.toStdString();
        } else if (i % 16 == 9) {
            EXPECT_EQ(up, 0) << name.toStdString();
            EXPECT_EQ(ValueOf(samples, QStringLiteral("mirat_meter_failures"), name,
                          { { QStringLiteral("reason"), QStringLiteral("not_connected") } }),
                1)
                << name.toStdString();
        } else {
            EXPECT_EQ(up, 1) << name.toStdString();
            // Good meters must report a forward total; NaN here would mean the series was never
            // written.
            EXPECT_FALSE(std::isnan(ValueOf(samples, QStringLiteral("mirat_meter_forward_cubic_meters_total"), name)));
        }
    }
}

} // namespace
