// SPDX-License-Identifier: GPL-3.0-or-later
// What a run of mirat-read tells its script: the exit codes and their
// messages, a --targets run with a silent meter, and Ctrl-C in the middle of a reading.

#include "CliTestSupport.h"
#include "SimulatedMeter.h"

#include "archive/ArchiveReader.h"
#include "archive/ArchiveReportFormat.h"
#include "common/RefusingPort.h"
#include "instrument/ConfigReport.h"
#include "instrument/ConfigReportFile.h"
#include "instrument/OperatorTexts.h"
#include "link/ReplyCheck.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSerialPort>
#include <QTcpServer>
#include <QTemporaryDir>

#include <signal.h>

using namespace clitest;

namespace {

// What a case sets up: the meters it needs live as long as the run.
struct Arranged {
    // The full command line for mirat-read, including the connection arguments of any meters the
    // case built on the stage.
    QStringList arguments;
    QString message; // a text the error stream must hold; empty: the error stream stays empty
};

// Each meter is held through a unique_ptr, so the reference that meter() returns stays valid when
// the vector grows and moves its elements.
struct Stage {
    QTemporaryDir out;
    std::vector<std::unique_ptr<SimulatedMeter>> meters;

    // Starts from StillScenario and lets the caller change it before the meter is built. An empty
    // change leaves the still scenario as it is. The stage keeps ownership and only a reference is
    // returned.
    SimulatedMeter& meter(Route route, const std::function<void(sim::Scenario&)>& change = {})
    {
        sim::Scenario scenario = StillScenario();
        if (change) change(scenario);
        meters.push_back(std::make_unique<SimulatedMeter>(route, std::move(scenario)));
        return *meters.back();
    }
};

struct ExitCodeCase {
    const char* name;
    int code;
    std::function<Arranged(Stage&)> arrange;
};

// The case's name, not its bytes, in the test log.
void PrintTo(const ExitCodeCase& c, std::ostream* os)
{
    *os << c.name;
}

// Args turns the fixed words into a QStringList, and the extra arguments follow unchanged.
QStringList With(std::initializer_list<const char*> words, const QStringList& more)
{
    return Args(words) + more;
}

// Builds the expected exception text through CheckReply and ReplyProblemMessage rather than as a
// fixed string. The reply is two bytes: the function with its high bit set, then the code. For
// function 0x04 and code 2 the reply is 0x84, 2.
QString ExceptionMessage(std::uint8_t function, std::uint8_t code)
{
    const std::uint8_t reply[] = { std::uint8_t(function | 0x80), code };
    // The buffer CheckReply writes the payload into; this code never reads its contents.
    std::array<std::uint8_t, 8> ignored {};
    const ReplyVerdict verdict = CheckReply(reply, ignored);
    return ReplyProblemMessage(verdict.problem, verdict.exceptionCode);
}

// Each entry's arrange runs inside the test with a fresh Stage. The code is the process exit code
// the run must give: 0 when all meters are read, 2 for a bad option, 3 for no connection, 4 for a
// failed exchange and 5 for a report file that could not be written.
const ExitCodeCase kExitCodeCases[] = {
    { "AllReadGivesZero", 0,
        [](Stage& s) {
            // An empty message means the error stream must stay empty.
            return Arranged { With({ "current" }, s.meter(Route::Tcp).connectionArgs()), {} };
        } },
    { "BadOptionGivesTwoAndNamesIt", 2,
        [](Stage&) {
            // No meter is built for this case. The value "fast" for --baud must be rejected, and
            // the message must name the option.
            return Arranged { Args({ "current", "--serial", "/dev/ttyS0", "--baud", "fast" }),
                QStringLiteral("mirat-read: --baud:") };
        } },
    { "RefusedConnectionGivesThree", 3,
        [](Stage&) {
            // Declared static so the port stays held until the run. A local would be destroyed
            // when the lambda returns, before RunReader starts, which would free the port.
            static const RefusingPort nobody;
            const QString port = QString::number(nobody.port());
            return Arranged { Args({ "current", "--tcp" }) << QStringLiteral("127.0.0.1:") + port,
                QStringLiteral("Не удалось подключиться к 127.0.0.1, порт:%1: %2")
                    .arg(port, LinkFailureReason({ LinkFailure::Cause::Refused, QString() })) };
        } },
    { "MissingSerialPortGivesThreeWithTheSystemsReason", 3,
        [](Stage& s) {
            // A path inside the fresh temporary folder, so no device by that name exists.
            const QString device = s.out.filePath(QStringLiteral("ttyNone"));
            // Opening the same missing device here captures the system's own error text, which the
            // expected message then quotes word for word.
            QSerialPort port(device);
            port.open(QIODevice::ReadWrite);
            return Arranged { Args({ "current", "--serial" }) << device,
                QStringLiteral("Порт не открыт: %1: %2").arg(device, port.errorString()) };
        } },
    { "SerialPortByNameGivesThreeNamingWhatWasGivenAndWhereItLooked", 3,
        [](Stage&) {
            // A bare name is a device in /dev, whatever lies in the current folder.
            const QString given = QStringLiteral("ttyMiratNone");
            // The same capture for a bare name. The expected message shows both the given name and
            // the /dev path it resolves to.
            QSerialPort port(given);
            port.open(QIODevice::ReadWrite);
            return Arranged { Args({ "current", "--serial" }) << given,
                QStringLiteral("Порт не открыт: ttyMiratNone (/dev/ttyMiratNone): %1").arg(port.errorString()) };
        } },
    { "ModemWithoutCarrierGivesThree", 3,
        [](Stage& s) {
            // The modem answers the dial with NO CARRIER, so no exchange with the meter takes
            // place; only the "Модем:" prefix is checked.
            SimulatedMeter& meter = s.meter(Route::PtyThroughModem,
                [](sim::Scenario& scenario) { scenario.modem.dialAnswer = QStringLiteral("NO CARRIER"); });
            return Arranged { With({ "current" }, meter.connectionArgs()), QStringLiteral("Модем:") };
        } },
    { "SilentMeterOnTheLineGivesFourWithTheWindowsMessage", 4,
        [](Stage& s) {
            // With dropEvery set to 1 the meter stays silent. The 300 ms timeout keeps the case
            // short.
            SimulatedMeter& meter = s.meter(Route::Pty, [](sim::Scenario& scenario) { scenario.faults.dropEvery = 1; });
            // On the serial line the expected text is the no-answer message, while the same
            // silence over TCP in the next case is reported as a timeout.
            return Arranged { With({ "current", "--timeout", "300" }, meter.connectionArgs()),
                ExchangeFailureMessage(ExchangeError::NoAnswer) };
        } },
    { "SilentMeterOverTcpGivesFour", 4,
        [](Stage& s) {
            SimulatedMeter& meter = s.meter(Route::Tcp, [](sim::Scenario& scenario) { scenario.faults.dropEvery = 1; });
            return Arranged { With({ "comm", "--timeout", "300" }, meter.connectionArgs()),
                ExchangeErrorText(ExchangeError::Timeout) };
        } },
    { "ExceptionReplyGivesFourWithTheWindowsMessage", 4,
        [](Stage& s) {
            // The simulator answers function 0x04 with exception code 2, and the expected text is
            // built from that same pair.
            SimulatedMeter& meter = s.meter(Route::Tcp, [](sim::Scenario& scenario) {
                scenario.faults.exceptionFunction = 0x04;
                scenario.faults.exceptionCode = 2;
            });
            return Arranged { With({ "current" }, meter.connectionArgs()), ExceptionMessage(0x04, 2) };
        } },
    { "ArchiveReportPlaceTakenGivesFive", 5,
        [](Stage& s) {
            const QString name = ArchiveReportFileName(ArchiveKind::Daily, sim::kBuiltInSerialNumber);
            // A folder with the report's name sits where the file should go, so the report cannot
            // be opened and the run must end with 5.
            QDir(s.out.path()).mkdir(name);
            return Arranged { With({ "archive", "daily", "--out" }, QStringList { s.out.path() })
                    + s.meter(Route::Tcp).connectionArgs(),
                QStringLiteral("Ошибка открытия файла: ") };
        } },
    { "ConfigReportPlaceTakenGivesFive", 5,
        [](Stage& s) {
            const QString name = ConfigReportFileName(sim::kBuiltInSerialNumber);
            QDir(s.out.path()).mkdir(name);
            // The expected text comes from a ConfigReportSaved that carries only the name, with
            // its other two fields empty.
            return Arranged { With({ "config", "--report", "--out" }, QStringList { s.out.path() })
                    + s.meter(Route::Tcp).connectionArgs(),
                ConfigReportSaved { name, QString(), QString() }.failureMessage() };
        } },
};

class ExitCodes : public ::testing::TestWithParam<ExitCodeCase> { };

// Arrange runs first because it creates the meters. Their validity is checked afterwards, and only
// then is the reader run.
TEST_P(ExitCodes, CaseGivesItsCodeAndMessage)
{
    Stage stage;
    ASSERT_TRUE(stage.out.isValid());
    const Arranged arranged = GetParam().arrange(stage);
    for (const auto& meter : stage.meters)
        ASSERT_TRUE(meter->isValid());
    const ReaderRun run = RunReader(arranged.arguments);
    EXPECT_EQ(run.code, GetParam().code) << run.err.toStdString();
    if (arranged.message.isEmpty())
        EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    else
        EXPECT_TRUE(run.err.contains(arranged.message))
            << "expected: " << arranged.message.toStdString() << "\ngot: " << run.err.toStdString();
    // A failed meter prints no values.
    if (GetParam().code != 0) {
        // Any nonzero code means standard output must stay empty.
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExitCodes, ::testing::ValuesIn(kExitCodeCases),
    [](const ::testing::TestParamInfo<ExitCodeCase>& info) { return std::string(info.param.name); });

// Three meters share one targets file, and one of them is silent. The two answering meters each
// get a daily report in a subfolder named after the target, the silent one gets none, and the run
// exits with 6.
TEST(TargetsRun, TwoMetersReadOneSilentGivesSixWithinTheTimeOut)
{
    Stage stage;
    SimulatedMeter& first = stage.meter(Route::Tcp);
    SimulatedMeter& second = stage.meter(Route::Pty);
    SimulatedMeter& silent = stage.meter(Route::Tcp, [](sim::Scenario& scenario) { scenario.faults.dropEvery = 1; });
    ASSERT_TRUE(first.isValid() && second.isValid() && silent.isValid());
    constexpr int kTimeoutMs = 500;

    const QString targets = stage.out.filePath(QStringLiteral("meters.csv"));
    // The targets file may hold a comment line. The serial entry carries 9600 and the simulator
    // address after the device path.
    const QString lines = QStringLiteral("# three meters\nfirst,tcp:%1\nsilent,tcp:%2\nsecond,serial:%3,9600,%4\n")
                              .arg(first.connectionArgs()[1], silent.connectionArgs()[1], second.connectionArgs()[1])
                              .arg(kSimAddress);
    ASSERT_TRUE(WriteFile(targets, lines.toUtf8()));
    const QString out = stage.out.filePath(QStringLiteral("reports"));
    const ReaderRun run = RunReader({ QStringLiteral("archive"), QStringLiteral("daily"), QStringLiteral("--targets"),
        targets, QStringLiteral("--out"), out, QStringLiteral("--delay"), QStringLiteral("0"),
        QStringLiteral("--timeout"), QString::number(kTimeoutMs), QStringLiteral("--json") });
    EXPECT_EQ(run.code, 6) << run.err.toStdString();

    const QString name = ArchiveReportFileName(ArchiveKind::Daily, sim::kBuiltInSerialNumber);
    // Each expected report is rebuilt from that meter's own simulated instrument over all of its
    // daily records, so the comparison is byte for byte.
    for (SimulatedMeter* meter : { &first, &second }) {
        const QString folder = meter == &first ? QStringLiteral("first") : QStringLiteral("second");
        QTemporaryDir expectedDir;
        const int records = meter->instrument().recordCount(sim::ArchiveKind::Daily);
        const QByteArray expected = ExpectedArchiveReport(meter->instrument(), sim::ArchiveKind::Daily, 0, records,
            { sim::kBuiltInSerialNumber, 2, 2 }, expectedDir.path());
        // Reports land at out/<target name>/<report file name>.
        EXPECT_EQ(FileBytes(QDir(out).filePath(folder + QLatin1Char('/') + name)), expected) << folder.toStdString();
    }
    EXPECT_FALSE(QFile::exists(QDir(out).filePath(QStringLiteral("silent/") + name)));

    const std::vector<QJsonObject> objects = JsonLines(run.out);
    // Three meter lines plus the summary line.
    ASSERT_EQ(objects.size(), 4u) << run.out.toStdString();
    EXPECT_EQ(objects.back().value("type").toString(), QStringLiteral("summary"));
    EXPECT_EQ(objects.back().value("exit_code").toInt(), 6);
    EXPECT_EQ(objects.back().value("meters").toInt(), 3);
    EXPECT_EQ(JsonMeter(objects, "first").value("result").toString(), QStringLiteral("read"));
    EXPECT_EQ(JsonMeter(objects, "second").value("result").toString(), QStringLiteral("read"));
    const QJsonObject silentRow = JsonMeter(objects, "silent");
    EXPECT_NE(silentRow.value("result").toString(), QStringLiteral("read"));
    EXPECT_EQ(silentRow.value("message").toString(), ExchangeErrorText(ExchangeError::Timeout));
    // The silent meter costs the five attempts at its current data, each one
    // reply time-out, not the window's three seconds.
    EXPECT_GE(silentRow.value("duration_ms").toInt(), kArchiveAttemptsPerRecord * kTimeoutMs - 50);
    // With kTimeoutMs at 500, the window runs from attempts × 500 − 50 ms to attempts × 500 + 3000
    // ms, which leaves room for connecting and scheduling but not for a full window wait.
    EXPECT_LT(silentRow.value("duration_ms").toInt(), kArchiveAttemptsPerRecord * kTimeoutMs + 3000);
    // The error stream names the meter before its message.
    EXPECT_TRUE(run.err.contains(QStringLiteral("silent: ") + ExchangeErrorText(ExchangeError::Timeout)))
        << run.err.toStdString();
}

class StopDuringArchive : public ::testing::TestWithParam<Route> { };

TEST_P(StopDuringArchive, CtrlCEndsWithoutAReport)
{
    // Each reply is delayed by 40 ms, so the signal lands in the middle of the hourly reading
    // rather than after it.
    SimulatedMeter meter(GetParam(), [] {
        sim::Scenario scenario = StillScenario();
        scenario.faults.replyDelayMs = 40;
        return scenario;
    }());
    ASSERT_TRUE(meter.isValid());
    QTemporaryDir out;
    const QStringList arguments
        = With({ "archive", "hourly", "--out" }, QStringList { out.path() }) + meter.connectionArgs();
    bool interrupted = false;
    // The callback returns false until the simulator has counted five requests. It then sends
    // SIGINT to the child, records whether kill succeeded, and returns true.
    const ReaderRun run = RunReader(arguments, QStringLiteral("C"), [&](QProcess& process) {
        // The current data, then a few records: the reading is well under way.
        if (meter.sim().totalStats().requests < 5) return false;
        interrupted = ::kill(pid_t(process.processId()), SIGINT) == 0;
        return true;
    });
    // If the threshold was never reached or kill failed, the checks below would not test an
    // interrupted run.
    ASSERT_TRUE(interrupted);
    // 130 follows the shell convention for a stop by SIGINT: 128 + 2.
    EXPECT_EQ(run.code, 130) << run.err.toStdString();
    // Hidden entries are included, so a partly written temporary file left behind would also fail
    // the check.
    EXPECT_TRUE(QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << QDir(out.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).join(' ').toStdString();
}

// One case runs over TCP and one through the modem over a pty. Each case is named by RouteName.
INSTANTIATE_TEST_SUITE_P(Routes, StopDuringArchive, ::testing::Values(Route::Tcp, Route::PtyThroughModem),
    [](const ::testing::TestParamInfo<Route>& info) { return std::string(RouteName(info.param)); });

} // namespace
