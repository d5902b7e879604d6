// SPDX-License-Identifier: GPL-3.0-or-later
// Each subcommand of mirat-read, as its own process, against the simulated
// instrument over Modbus TCP, a pseudo-terminal and the simulated modem, and
// behind gateways (the unit identifier, RTU frames through TCP).

#include "CliTestSupport.h"
#include "SimulatedMeter.h"

#include "archive/ArchiveReportFormat.h"
#include "instrument/InstrumentLists.h"
#include "instrument/ClockCodec.h"
#include "instrument/CommParams.h"
#include "instrument/ConfigData.h"
#include "instrument/ConfigReport.h"
#include "instrument/CurrentData.h"
#include "instrument/CurrentDataTexts.h"
#include "instrument/NumberTexts.h"
#include "instrument/ShownFields.h"

#include <QDateTime>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace clitest;

namespace {

// Fixture run once for each Route value. Each test gets its own simulated meter on that route and
// its own temporary output folder; both are members initialised from GetParam() before SetUp runs.
class SubcommandOverLink : public ::testing::TestWithParam<Route> {
protected:
    // Checks the members after they are built, so a simulator or folder that failed to start ends
    // the test before any reader process is launched.
    void SetUp() override
    {
        ASSERT_TRUE(meter_.isValid());
        ASSERT_TRUE(out_.isValid());
    }

    // Appends the route's connection arguments, --out and --quiet to the given words. For example,
    // args({ "clock", "--set-now" }) gives the reader "clock --set-now", then the connection
    // arguments, then "--out <folder> --quiet".
    QStringList args(std::initializer_list<const char*> words) const
    {
        QStringList list = Args(words);
        list << meter_.connectionArgs() << QStringLiteral("--out") << out_.path() << QStringLiteral("--quiet");
        return list;
    }

    // Decodes the current data straight from the simulated instrument's registers rather than from
    // the reader's output, so every expectation comes from the instrument the reader talked to.
    CurrentData simCurrentData()
    {
        return DecodeCurrentData(Span(RegisterBytes(meter_.instrument().readInput(0x1000, 45))));
    }

    // meter_ is declared before out_, so it is constructed first, and GetParam() picks the route
    // it is reached over.
    SimulatedMeter meter_ { GetParam() };
    QTemporaryDir out_;
};

TEST_P(SubcommandOverLink, CurrentPrintsTheWindowsLabelTexts)
{
    // Text mode: each label text the window builds with a '.' separator must appear as a whole
    // output line, since QStringList::contains matches entire lines.
    const ReaderRun run = RunReader(args({ "current" }));
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const CurrentDataTexts window = MakeCurrentDataTexts(simCurrentData(), QLatin1Char('.'));
    const QStringList lines = Lines(run.out);
    for (const QString& label : { window.serialNumber, window.flow, window.forwardTotal, window.reverseTotal,
             window.workTime, window.runTime, window.pressure, window.state, window.time })
        EXPECT_TRUE(lines.contains(label)) << label.toStdString() << "\n" << run.out.toStdString();
    // The hourly archive line is the fixed label followed by the window's hour-count text.
    EXPECT_TRUE(lines.contains(QStringLiteral("Часовой архив, записей: ") + window.hourCount)) << run.out.toStdString();
}

TEST_P(SubcommandOverLink, CurrentAsJsonCarriesNumbers)
{
    const ReaderRun run = RunReader(args({ "current", "--json" }));
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const CurrentData data = simCurrentData();
    const QJsonObject values = QJsonDocument::fromJson(run.out.toUtf8()).object().value("values").toObject();
    EXPECT_EQ(values.value("serial_number").toInt(), data.SerialNumber);
    // The JSON record count is one less than the instrument's HourRecordCount field; a count of
    // 100 must show as 99.
    EXPECT_EQ(values.value("hourly_records").toInt(), data.HourRecordCount - 1);
    // The JSON pressure equals the window's text rendering parsed back, so it carries the digits a
    // person sees rather than the raw stored value.
    EXPECT_DOUBLE_EQ(
        values.value("pressure_kgf_cm2").toDouble(), PressureText(data.Pressure, QLatin1Char('.')).toDouble());
    // A fixed string, because the scenario's clock stands still at this moment.
    EXPECT_EQ(values.value("device_time_local").toString(), QStringLiteral("2014-03-05T07:08:09"));
    // A state is a code for programs, with its words beside it.
    EXPECT_EQ(values.value("state").toString(), QStringLiteral("normal"));
    EXPECT_EQ(values.value("state_text").toString(), QStringLiteral("норм. работа"));
}

TEST_P(SubcommandOverLink, ClockPrintsTheInstrumentsClock)
{
    const ReaderRun run = RunReader(args({ "clock" }));
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    // The expected clock is decoded from the simulator's holding registers, the source the reader
    // should have shown.
    const ClockData clock = DecodeClock(Span(RegisterBytes(meter_.instrument().readHolding(0x0008, 7))));
    const QStringList lines = Lines(run.out);
    EXPECT_TRUE(lines.contains(QStringLiteral("Часы прибора: ") + TimeText(clock))) << run.out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("День недели: ")
        + InstrumentLists::ItemText(InstrumentLists::DaysOfWeek(), ShowClockFields(clock).dayOfWeekIndex)))
        << run.out.toStdString();
    // Without --set-now too the offset from the computer's clock is shown; this clock stands in 2014.
    const QDateTime now = QDateTime::currentDateTime();
    // Both the computer's local wall time and the instrument's fields are tagged UTC, so secsTo
    // compares wall clocks with no zone shift and gives the instrument minus the computer, in
    // seconds.
    const qint64 expected = QDateTime(now.date(), now.time(), Qt::UTC)
                                .secsTo(QDateTime(QDate(clock.Year, clock.Month, clock.Day),
                                    QTime(clock.Hour, clock.Minute, clock.Second), Qt::UTC));
    const QString prefix = QStringLiteral("Расхождение с часами компьютера, с: ");
    const QStringList difference = lines.filter(prefix);
    ASSERT_EQ(difference.size(), 1) << run.out.toStdString();
    // A five-second slack covers the time between the reader printing its offset and this test
    // reading the computer's clock.
    EXPECT_LE(std::abs(difference.front().mid(prefix.size()).toLongLong() - expected), 5);
    // Without --set-now there must be no line saying the clock was set.
    EXPECT_TRUE(lines.filter(QStringLiteral("установлены")).isEmpty()) << run.out.toStdString();
}

TEST_P(SubcommandOverLink, ClockSetNowLeavesTheInstrumentWithinTwoSecondsOfTheComputer)
{
    // The simulated clock stands still here, so the time written must lie within the run
    // (a run through the modem lasts seconds longer for the hang-up).
    const auto computerNow = [] {
        const QDateTime now = QDateTime::currentDateTime();
        return QDateTime(now.date(), now.time(), Qt::UTC);
    };
    // before and after bracket the whole run, because the written time can come from any moment
    // inside it.
    const QDateTime before = computerNow();
    const ReaderRun run = RunReader(args({ "clock", "--set-now" }));
    const QDateTime after = computerNow();
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QDateTime written = meter_.instrument().deviceTime();
    // The expression before − written ≥ −2000 − run length means written ≤ after + 2 s. For
    // example, a 1500 ms run lets written lie at most 3500 ms past before.
    EXPECT_GE(written.msecsTo(before), -2000 - before.msecsTo(after)) << written.toString(Qt::ISODate).toStdString();
    // The lower bound: the written time lies no more than two seconds before the run started.
    EXPECT_LE(written.msecsTo(before), 2000) << written.toString(Qt::ISODate).toStdString();
    const QString prefix = QStringLiteral("Расхождение с часами компьютера, с: ");
    const QStringList difference = Lines(run.out).filter(prefix);
    ASSERT_EQ(difference.size(), 1) << run.out.toStdString();
    bool number = false;
    // The offset read back after setting must be within two seconds.
    EXPECT_LE(std::abs(difference.front().mid(prefix.size()).toInt(&number)), 2);
    // toInt returns 0 when parsing fails, which would pass the check above, so the parse itself is
    // checked.
    EXPECT_TRUE(number);
    EXPECT_TRUE(Lines(run.out).contains(QStringLiteral("Часы прибора установлены: по часам компьютера")))
        << run.out.toStdString();
}

TEST_P(SubcommandOverLink, CommAsJsonGivesCodesAndQuantitiesWithTheirUnits)
{
    const ReaderRun run = RunReader(args({ "comm", "--json" }));
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QJsonObject values = QJsonDocument::fromJson(run.out.toUtf8()).object().value("values").toObject();
    // Parity is reported as one of these five codes, with its human text in parity_text.
    const QStringList parities { "none", "odd", "even", "mark", "space" };
    EXPECT_TRUE(parities.contains(values.value("parity").toString())) << run.out.toStdString();
    EXPECT_FALSE(values.value("parity_text").toString().isEmpty());
    // Timeout and speed are JSON numbers, not strings with units.
    EXPECT_TRUE(values.value("timeout_ms").isDouble()) << run.out.toStdString();
    EXPECT_TRUE(values.value("speed_bps").isDouble()) << run.out.toStdString();
}

TEST_P(SubcommandOverLink, CommPrintsTheCommunicationParameters)
{
    const ReaderRun run = RunReader(args({ "comm" }));
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    // The expected fields are decoded from the simulator's holding registers and formatted by the
    // same helper the window uses.
    const CommParamsShown shown
        = ShowCommParamsFields(DecodeCommParams(Span(RegisterBytes(meter_.instrument().readHolding(0x0000, 8)))));
    const QStringList lines = Lines(run.out);
    EXPECT_TRUE(lines.contains(QStringLiteral("Сетевой номер: ") + shown.networkNumber)) << run.out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("IP адрес: ") + shown.ipAddress)) << run.out.toStdString();
    EXPECT_TRUE(
        lines.contains(QStringLiteral("Скорость: ") + InstrumentLists::ItemText(InstrumentLists::Speeds(), shown.speedIndex)));
}

TEST_P(SubcommandOverLink, ConfigReportIsTheWindowsReport)
{
    const ReaderRun run = RunReader(args({ "config", "--report" }));
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const ConfigReading reading
        = DecodeConfig(Span(RegisterBytes(meter_.instrument().readHolding(0x0008, 0x0026 - 0x0008))));
    const ConfigShown shown = ShowConfigFields(reading.config, QLatin1Char('.'));
    // The report lands in the --out folder under a name built from the instrument's serial number.
    const QString path = QDir(out_.path()).filePath(ConfigReportFileName(reading.config.SerialNumber));
    // Byte-for-byte equality with the window's report writer, given the diameter's list text.
    EXPECT_EQ(FileBytes(path),
        ConfigReportBytes(
            reading.config, reading.clock, InstrumentLists::ItemText(InstrumentLists::Diameters(), shown.diameterIndex)));
    EXPECT_TRUE(Lines(run.out).contains(QStringLiteral("Файл отчёта: ") + path)) << run.out.toStdString();
    EXPECT_TRUE(Lines(run.out).contains(QStringLiteral("Коэф. преобразования: ") + shown.conversionCoefficient));
}

// Six routes; each test's name comes from RouteName, so a failure names its route.
INSTANTIATE_TEST_SUITE_P(Routes, SubcommandOverLink,
    ::testing::Values(Route::Tcp, Route::Pty, Route::PtyThroughModem, Route::TcpGateway, Route::RtuOverTcp,
        Route::RtuOverTcpGateway),
    [](const ::testing::TestParamInfo<Route>& info) { return std::string(RouteName(info.param)); });

// An archive reading's report against the window's writer for the same records.
struct ArchiveCase {
    // Used as the test's name in listings.
    const char* name;
    Route route;
    const char* kind; // the command's word
    sim::ArchiveKind simKind;
    int count; // --count, 0 for the whole archive
};

// Has no shared state; the test builds its meter and folders from the case itself.
class ArchiveOverLink : public ::testing::TestWithParam<ArchiveCase> { };

TEST_P(ArchiveOverLink, ReportIsByteForByteTheWindowWritersReport)
{
    const ArchiveCase& c = GetParam();
    SimulatedMeter meter(c.route);
    ASSERT_TRUE(meter.isValid());
    QTemporaryDir out;
    QTemporaryDir expectedDir;
    QStringList arguments = Args({ "archive" });
    arguments << QLatin1String(c.kind) << meter.connectionArgs() << QStringLiteral("--out") << out.path();
    // --count is passed only when the case asks for part of the archive.
    if (c.count > 0) arguments << QStringLiteral("--count") << QString::number(c.count);

    const ReaderRun run = RunReader(arguments);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();

    const CurrentData data = DecodeCurrentData(Span(RegisterBytes(meter.instrument().readInput(0x1000, 45))));
    const int records = meter.instrument().recordCount(c.simKind);
    // The first expected record index. With 100 records and count 10, first = 100 − 10 − 1 = 89,
    // and the expected report covers records − first = 11 records. A count of 0 starts at 0 and
    // covers all records.
    const int first = c.count > 0 ? records - c.count - 1 : 0;
    // The expected report is written into a separate folder, so it cannot leave files in out.
    const QByteArray expected = ExpectedArchiveReport(meter.instrument(), c.simKind, first, records - first,
        { data.SerialNumber, data.ForwardDecimals, data.ReverseDecimals }, expectedDir.path());
    ASSERT_FALSE(expected.isEmpty());
    const QString name = ArchiveReportFileName(ReaderKind(c.simKind), data.SerialNumber);
    EXPECT_EQ(FileBytes(QDir(out.path()).filePath(name)), expected);
    // The progress went to the error stream, one line for the meter.
    EXPECT_TRUE(run.err.contains(QStringLiteral("прочитано записей %1 из %1").arg(records - first)))
        << run.err.toStdString();
    // Nothing but the report is left in the folder.
    EXPECT_EQ(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList { name });
}

INSTANTIATE_TEST_SUITE_P(Kinds, ArchiveOverLink,
    ::testing::Values(ArchiveCase { "WholeHourlyOverTcp", Route::Tcp, "hourly", sim::ArchiveKind::Hourly, 0 },
        ArchiveCase { "WholeDailyOverTcp", Route::Tcp, "daily", sim::ArchiveKind::Daily, 0 },
        ArchiveCase { "WholeMonthlyOverTcp", Route::Tcp, "monthly", sim::ArchiveKind::Monthly, 0 },
        ArchiveCase { "TenHourlyOverTcp", Route::Tcp, "hourly", sim::ArchiveKind::Hourly, 10 },
        ArchiveCase { "WholeHourlyOverPseudoTerminal", Route::Pty, "hourly", sim::ArchiveKind::Hourly, 0 },
        ArchiveCase { "FiveDailyOverPseudoTerminal", Route::Pty, "daily", sim::ArchiveKind::Daily, 5 },
        ArchiveCase { "WholeMonthlyThroughModem", Route::PtyThroughModem, "monthly", sim::ArchiveKind::Monthly, 0 },
        ArchiveCase { "ThreeHourlyThroughModem", Route::PtyThroughModem, "hourly", sim::ArchiveKind::Hourly, 3 },
        ArchiveCase { "WholeHourlyBehindTcpGateway", Route::TcpGateway, "hourly", sim::ArchiveKind::Hourly, 0 },
        ArchiveCase { "WholeDailyOverRtuOverTcp", Route::RtuOverTcp, "daily", sim::ArchiveKind::Daily, 0 },
        ArchiveCase { "TenHourlyBehindRtuOverTcpGateway", Route::RtuOverTcpGateway, "hourly", sim::ArchiveKind::Hourly,
            10 }),
    [](const ::testing::TestParamInfo<ArchiveCase>& info) { return std::string(info.param.name); });

TEST(ReaderLocale, NumbersTakeTheUsersDecimalSeparatorInTextButNotInJson)
{
    SimulatedMeter meter(Route::Tcp);
    ASSERT_TRUE(meter.isValid());
    QStringList arguments = Args({ "current" });
    arguments << meter.connectionArgs();
    // The ru_RU locale makes the reader use a comma as its decimal separator in text.
    const ReaderRun russian = RunReader(arguments, QStringLiteral("ru_RU.UTF-8"));
    ASSERT_EQ(russian.code, 0) << russian.err.toStdString();
    const CurrentData data = DecodeCurrentData(Span(RegisterBytes(meter.instrument().readInput(0x1000, 45))));
    const QString pressure = MakeCurrentDataTexts(data, QLatin1Char(',')).pressure;
    // Guards the test itself: a pressure text with no fractional part would contain no separator
    // and prove nothing.
    ASSERT_TRUE(pressure.contains(QLatin1Char(','))) << pressure.toStdString();
    EXPECT_TRUE(Lines(russian.out).contains(pressure)) << russian.out.toStdString();

    // The same arguments, now with --json, under the same locale.
    arguments << QStringLiteral("--json");
    const ReaderRun json = RunReader(arguments, QStringLiteral("ru_RU.UTF-8"));
    ASSERT_EQ(json.code, 0) << json.err.toStdString();
    const QJsonObject values = QJsonDocument::fromJson(json.out.toUtf8()).object().value("values").toObject();
    // A comma would stop the value from parsing as a JSON number, so isDouble shows the locale did
    // not reach the JSON.
    EXPECT_TRUE(values.value("pressure_kgf_cm2").isDouble());
}

} // namespace
