// SPDX-License-Identifier: GPL-3.0-or-later
// The real mirat-read against simulated instruments: a targets line's own
// settings reach its meter's link, its tags reach the JSON line, the metrics
// and the store, and clock --set-now --if-off-by sets only a clock that is off.

#include "CliTestSupport.h"
#include "SimulatedMeter.h"

#include <QDateTime>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimeZone>

#include <cmath>

using namespace clitest;

namespace {

QString TcpLine(const QString& name, const SimulatedMeter& meter, const QString& fields = {})
{
    // connectionArgs(): "--tcp", "127.0.0.1:PORT"
    QString line = QStringLiteral("%1,tcp:%2").arg(name, meter.connectionArgs().value(1));
    if (!fields.isEmpty()) line += QLatin1Char(',') + fields;
    return line + QLatin1Char('\n');
}

// Two meters equally slow to answer: only the one whose line asks for a
// shorter wait than the command line's gives up on its reply.
TEST(TargetsFieldsOverLink, ALinesTimeoutEndsItsSlowMeterWhileTheCommandLinesWaitsForTheOther)
{
    sim::Scenario slow = StillScenario();
    slow.faults.replyDelayMs = 400;
    SimulatedMeter hasty(Route::Tcp, slow);
    SimulatedMeter patient(Route::Tcp, slow);
    ASSERT_TRUE(hasty.isValid() && patient.isValid());
    QTemporaryDir dir;
    const QString targets = dir.filePath(QStringLiteral("meters.csv"));
    ASSERT_TRUE(WriteFile(targets,
        (TcpLine(QStringLiteral("hasty"), hasty, QStringLiteral("timeout=100"))
            + TcpLine(QStringLiteral("patient"), patient))
            .toUtf8()));
    const ReaderRun run = RunReader(Args({ "current", "--json", "--quiet", "--timeout", "3000", "--targets" })
        << targets << QStringLiteral("--out") << dir.path());
    const std::vector<QJsonObject> lines = JsonLines(run.out);
    EXPECT_EQ(JsonMeter(lines, QStringLiteral("hasty")).value("result").toString(), QStringLiteral("instrument_failed"))
        << run.out.toStdString();
    EXPECT_EQ(JsonMeter(lines, QStringLiteral("patient")).value("result").toString(), QStringLiteral("read"))
        << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(run.code, 6) << run.err.toStdString();
}

const QString kStatusMeterType = QStringLiteral("meter_status");

QJsonObject StatusOf(const QString& out, int serial)
{
    for (const QJsonObject& line : JsonLines(out))
        if (line.value("type").toString() == kStatusMeterType && line.value("serial_number").toInt() == serial)
            return line;
    return {};
}

// Tags travel with their meter: its JSON line, every one of its samples, the store.
TEST(TargetsFieldsOverLink, TagsReachTheJsonLineTheMetricLabelsAndTheStore)
{
    SimulatedMeter meter(Route::Tcp);
    ASSERT_TRUE(meter.isValid());
    QTemporaryDir dir;
    const QString targets = dir.filePath(QStringLiteral("meters.csv"));
    const QString store = dir.filePath(QStringLiteral("meters.sqlite"));
    const QString metrics = dir.filePath(QStringLiteral("mirat.prom"));
    const QString note = QStringLiteral(R"(bay "B" \ north)");
    ASSERT_TRUE(WriteFile(
        targets, TcpLine(QStringLiteral("boiler"), meter, QStringLiteral("site=north,note=") + note).toUtf8()));
    const QStringList common
        = QStringList { QStringLiteral("--quiet"), QStringLiteral("--out"), dir.path(), QStringLiteral("--db"), store };
    const ReaderRun run = RunReader(
        Args({ "current", "--json", "--targets" }) << targets << common << QStringLiteral("--metrics") << metrics);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();

    const QJsonObject line = JsonMeter(JsonLines(run.out), QStringLiteral("boiler"));
    EXPECT_EQ(line.value("tags").toObject(),
        (QJsonObject { { QStringLiteral("note"), note }, { QStringLiteral("site"), QStringLiteral("north") } }))
        << run.out.toStdString();

    // Every sample of the meter carries both tags, the note escaped as the exposition format wants.
    const QString text = QString::fromUtf8(FileBytes(metrics));
    const QString labels = QStringLiteral(R"(,note="bay \"B\" \\ north",site="north")");
    int meterSamples = 0;
    for (const QString& sample : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!sample.startsWith(QLatin1String("mirat_meter_"))) continue;
        ++meterSamples;
        EXPECT_TRUE(sample.contains(labels)) << sample.toStdString();
    }
    EXPECT_GE(meterSamples, 5) << text.toStdString();

    const int serial = meter.instrument().serialNumber();
    const ReaderRun status = RunReader(Args({ "status", "--json", "--db" }) << store);
    EXPECT_EQ(StatusOf(status.out, serial).value("tags").toObject(),
        (QJsonObject { { QStringLiteral("note"), note }, { QStringLiteral("site"), QStringLiteral("north") } }))
        << status.out.toStdString();

    // A single meter has no line to give tags: the stored ones stay.
    const ReaderRun single = RunReader(Args({ "current" }) << meter.connectionArgs() << common);
    ASSERT_EQ(single.code, 0) << single.err.toStdString();
    EXPECT_EQ(StatusOf(RunReader(Args({ "status", "--json", "--db" }) << store).out, serial)
                  .value("tags")
                  .toObject()
                  .value("site")
                  .toString(),
        QStringLiteral("north"));

    // The line mended without tags takes them from the meter.
    ASSERT_TRUE(WriteFile(targets, TcpLine(QStringLiteral("boiler"), meter).toUtf8()));
    const ReaderRun untagged = RunReader(Args({ "current", "--json", "--targets" }) << targets << common);
    ASSERT_EQ(untagged.code, 0) << untagged.err.toStdString();
    EXPECT_EQ(JsonMeter(JsonLines(untagged.out), QStringLiteral("boiler")).value("tags").toObject(), QJsonObject());
    const QJsonObject after = StatusOf(RunReader(Args({ "status", "--json", "--db" }) << store).out, serial);
    ASSERT_TRUE(after.contains("tags"));
    EXPECT_TRUE(after.value("tags").toObject().isEmpty());
}

// clock --set-now --if-off-by against an instrument whose (still) clock the test sets.
struct OffByCase {
    const char* name;
    int offsetSeconds; // the instrument's clock less the computer's, as a wall clock of the zone
    int threshold;
    const char* zone; // the meter's zone; nullptr: none given, the computer's (UTC here)
    bool zoneOnTheLine; // tz= on a targets line rather than --tz
    bool expectSet;
};

void PrintTo(const OffByCase& c, std::ostream* os)
{
    *os << c.name;
}

const OffByCase kOffByCases[] = {
    { "ahead_by_more_is_set", 600, 60, nullptr, false, true },
    { "behind_by_more_is_set", -300, 60, nullptr, false, true },
    { "within_is_left", 20, 60, nullptr, false, false },
    { "behind_within_is_left", -20, 60, nullptr, false, false },
    // The computer runs in UTC; the meter's clock twelve hours ahead of it is right for its zone.
    { "within_in_the_meters_zone_is_left", 20, 60, "Asia/Kamchatka", false, false },
    { "off_in_the_meters_zone_is_set_to_its_time", 900, 60, "Asia/Kamchatka", false, true },
    { "within_in_the_lines_zone_is_left", -15, 60, "Asia/Kamchatka", true, false },
    { "off_in_the_lines_zone_is_set_to_its_time", -900, 60, "Asia/Kamchatka", true, true },
};

class ClockIfOffBy : public ::testing::TestWithParam<OffByCase> { };

// The computer's clock as a wall clock of the zone, to the second, tagged UTC as the simulator keeps it.
QDateTime WallClockNow(const QTimeZone& zone)
{
    const QDateTime now = QDateTime::currentDateTime().toTimeZone(zone);
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute(), now.time().second()), Qt::UTC);
}

bool SetInstrumentClock(sim::Instrument& instrument, const QDateTime& wall)
{
    const QDate d = wall.date();
    const QTime t = wall.time();
    return instrument.writeHolding(0x0008,
        { std::uint16_t(t.second()), std::uint16_t(t.minute()), std::uint16_t(t.hour()), std::uint16_t(d.day()),
            std::uint16_t(d.dayOfWeek() % 7), std::uint16_t(d.month()), std::uint16_t(d.year()) });
}

TEST_P(ClockIfOffBy, SetsOnlyAClockOffByMoreThanTheThresholdInTheMetersZone)
{
    const OffByCase& c = GetParam();
    SimulatedMeter meter(Route::Tcp);
    ASSERT_TRUE(meter.isValid());
    QTemporaryDir dir;
    const QTimeZone zone = c.zone ? QTimeZone(c.zone) : QTimeZone::utc();
    const QDateTime planted = WallClockNow(zone).addSecs(c.offsetSeconds);
    ASSERT_TRUE(SetInstrumentClock(meter.instrument(), planted));

    QStringList args = Args({ "clock", "--set-now", "--json", "--quiet", "--if-off-by" })
        << QString::number(c.threshold) << QStringLiteral("--out") << dir.path();
    QString name;
    if (c.zoneOnTheLine) {
        name = QStringLiteral("east");
        const QString targets = dir.filePath(QStringLiteral("meters.csv"));
        ASSERT_TRUE(WriteFile(targets, TcpLine(name, meter, QStringLiteral("tz=") + QLatin1String(c.zone)).toUtf8()));
        args << QStringLiteral("--targets") << targets;
    } else {
        args << meter.connectionArgs();
        if (c.zone) args << QStringLiteral("--tz") << QLatin1String(c.zone);
    }
    const ReaderRun run = RunReader(args, QStringLiteral("C"), {}, [](QProcess& process) {
        QProcessEnvironment environment = process.processEnvironment();
        environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        process.setProcessEnvironment(environment);
    });
    ASSERT_EQ(run.code, 0) << run.err.toStdString();

    const std::vector<QJsonObject> lines = JsonLines(run.out);
    ASSERT_FALSE(lines.empty()) << run.out.toStdString();
    const QJsonObject values = JsonMeter(lines, name).value("values").toObject();
    EXPECT_EQ(values.value("clock_set").toBool(!c.expectSet), c.expectSet) << run.out.toStdString();
    ASSERT_TRUE(values.value("clock_offset_found_s").isDouble()) << run.out.toStdString();
    EXPECT_LE(std::abs(values.value("clock_offset_found_s").toInteger() - c.offsetSeconds), 3) << run.out.toStdString();

    const QDateTime kept = meter.instrument().deviceTime();
    if (c.expectSet) {
        // Set to the computer's time in the meter's zone, and the offset read back is near nothing.
        EXPECT_LE(std::abs(kept.secsTo(WallClockNow(zone))), 3) << kept.toString(Qt::ISODate).toStdString();
        EXPECT_LE(std::abs(values.value("clock_offset_s").toInteger()), 2) << run.out.toStdString();
    } else {
        EXPECT_EQ(kept, planted) << kept.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(values.value("clock_offset_s").toInteger(), values.value("clock_offset_found_s").toInteger());
    }
}

INSTANTIATE_TEST_SUITE_P(TargetsFieldsOverLink, ClockIfOffBy, ::testing::ValuesIn(kOffByCases),
    [](const ::testing::TestParamInfo<OffByCase>& info) { return std::string(info.param.name); });

// People read the offset found and whether the clock was set, over a serial line too.
TEST(TargetsFieldsOverLink, ClockIfOffByTellsPeopleTheOffsetFoundAndWhatItDid)
{
    SimulatedMeter meter(Route::Pty);
    ASSERT_TRUE(meter.isValid());
    QTemporaryDir dir;
    ASSERT_TRUE(SetInstrumentClock(meter.instrument(), WallClockNow(QTimeZone::systemTimeZone()).addSecs(-30)));
    const QStringList args = Args({ "clock", "--set-now", "--quiet", "--if-off-by", "45" })
        << meter.connectionArgs() << QStringLiteral("--out") << dir.path();
    const ReaderRun left = RunReader(args);
    ASSERT_EQ(left.code, 0) << left.err.toStdString();
    const QStringList leftLines = Lines(left.out);
    EXPECT_EQ(leftLines.filter(QStringLiteral("Расхождение до установки, с: -")).size(), 1) << left.out.toStdString();
    EXPECT_TRUE(leftLines.contains(QStringLiteral("Часы прибора установлены: нет, расхождение не больше 45 с")))
        << left.out.toStdString();

    // The still clock of the scenario stands in 2014: far off, so set.
    ASSERT_TRUE(SetInstrumentClock(meter.instrument(), QDateTime(QDate(2014, 3, 5), QTime(7, 8, 9), Qt::UTC)));
    const ReaderRun set = RunReader(args);
    ASSERT_EQ(set.code, 0) << set.err.toStdString();
    EXPECT_TRUE(Lines(set.out).contains(QStringLiteral("Часы прибора установлены: по часам компьютера")))
        << set.out.toStdString();
    EXPECT_GT(meter.instrument().deviceTime().date().year(), 2020);
}

} // namespace
