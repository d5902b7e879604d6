// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliTestSupport.h"
#include "ScriptedMeterReader.h"

#include "cli/ExitCode.h"
#include "cli/ReadProgram.h"
#include "common/AwaitTask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

using namespace clitest;

namespace {

// Path of the built program, handed in by the build as MIRAT_READ_PROGRAM.
const QString kProgram = QStringLiteral(MIRAT_READ_PROGRAM);

// The environment of a scheduler's job on a machine without a display.
QProcessEnvironment NoDisplay()
{
    // Everything else is kept from the test's own environment; only these three display variables
    // are removed.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QLatin1String(name));
    return environment;
}

// Exit code and both output streams of one run; code stays -1 when the program had to be killed.
struct ProgramRun {
    int code = -1;
    QString out;
    QString err;
};

ProgramRun RunProcess(const QStringList& arguments)
{
    QProcess process;
    process.setProcessEnvironment(NoDisplay());
    process.start(kProgram, arguments);
    ProgramRun run;
    // The program gets ten seconds. On timeout the test fails, and the process is killed and
    // waited for so it does not outlive the test. The run comes back with code -1 and no output.
    if (!process.waitForFinished(10000)) {
        ADD_FAILURE() << "mirat-read did not end";
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash gives CrashExit, whose exit code carries no meaning, so the status is checked before
    // the code is read.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    run.code = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

TEST(ReadProgramProcess, HelpRunsWithoutADisplayAndListsTheExitCodes)
{
    const ProgramRun run = RunProcess({ QStringLiteral("--help") });
    EXPECT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty()) << run.err.toStdString();
    EXPECT_TRUE(run.out.startsWith(QStringLiteral("Использование: mirat-read")));
    // Each code as the help's table shows it: a space, the number, two spaces.
    for (const char* code : { " 0  ", " 2  ", " 3  ", " 4  ", " 5  ", " 6  " })
        EXPECT_TRUE(run.out.contains(QLatin1String(code))) << code;
}

TEST(ReadProgramProcess, ABadOptionGivesTwoAndNamesIt)
{
    // "high" is not a parity, so the run must end with code 2. Its error must start with the
    // program's name and the option, and nothing may be printed on standard output.
    const ProgramRun run = RunProcess({ QStringLiteral("current"), QStringLiteral("--serial"),
        QStringLiteral("/dev/ttyS0"), QStringLiteral("--parity"), QStringLiteral("high") });
    EXPECT_EQ(run.code, 2);
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("mirat-read: --parity:"))) << run.err.toStdString();
    EXPECT_TRUE(run.out.isEmpty());
}

// Runs RunReadProgram inside the test process with its output and errors caught in two strings,
// and awaits its exit code.
class ReadProgramInProcess : public ::testing::Test {
protected:
    int run(const QStringList& arguments, ScriptedMeterReader* reader)
    {
        // A null reader gives a default-built MeterReaderFactory. The clock lambda returns 0 on
        // every call.
        return Await(RunReadProgram(arguments, { outStream_, errStream_, false },
            reader ? reader->factory() : MeterReaderFactory(), stop_, [] { return qint64(0); }));
    }
    QString writeTargets(const QByteArray& text)
    {
        const QString path = dir_.filePath(QStringLiteral("meters.csv"));
        EXPECT_TRUE(WriteFile(path, text));
        return path;
    }

    QTemporaryDir dir_;
    QString out_;
    QString err_;
    // The streams write into out_ and err_, which are declared above them and so exist when the
    // streams are built.
    QTextStream outStream_ { &out_ };
    QTextStream errStream_ { &err_ };
    // No test here requests a stop, so each run goes to its end.
    StopRequest stop_;
};

TEST_F(ReadProgramInProcess, ATargetsRunWithASilentMeterGivesSixAndTheSummary)
{
    // Scripts are keyed by the meter's name from the targets file. "two" fails at the instrument
    // while the other two read 24 records each.
    ScriptedMeterReader reader;
    reader.scripts[QStringLiteral("one")].outcome = ReadOutcome(24);
    reader.scripts[QStringLiteral("two")].outcome
        = FailedOutcome(MeterResult::InstrumentFailed, QStringLiteral("Устройство не отвечает!"));
    reader.scripts[QStringLiteral("three")].outcome = ReadOutcome(24);
    const QString targets = writeTargets("one,tcp:127.0.0.1:1502\ntwo,tcp:127.0.0.1:1503\nthree,tcp:127.0.0.1:1504\n");

    const int code = run({ QStringLiteral("archive"), QStringLiteral("hourly"), QStringLiteral("--targets"), targets,
                             QStringLiteral("--out"), dir_.filePath(QStringLiteral("out")) },
        &reader);

    // One failed meter out of three gives SomeMetersFailed rather than the code for that meter's
    // own failure.
    EXPECT_EQ(code, ToProcessCode(ExitCode::SomeMetersFailed));
    // Off a terminal each meter has its line as it ends.
    EXPECT_TRUE(err_.contains(QStringLiteral("two: Устройство не отвечает!\n"))) << err_.toStdString();
    EXPECT_TRUE(err_.contains(QStringLiteral("one: прочитан, записей 24\n"))) << err_.toStdString();
    // Exactly three newlines, one line per meter.
    EXPECT_EQ(err_.count(QLatin1Char('\n')), 3) << err_.toStdString();
    const QStringList lines = out_.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << out_.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Прибор")));
    // The name column is as wide as its widest entry plus two. Here that is the header "Прибор",
    // six letters, wider than "three", so "two" is followed by five spaces.
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("two     ошибка обмена"))) << lines[2].toStdString();
}

TEST_F(ReadProgramInProcess, JsonSummaryOfATargetsRun)
{
    ScriptedMeterReader reader;
    // "one" cannot connect and "two" reads no records.
    reader.scripts[QStringLiteral("one")].connectFailure
        = ConnectFailure { QStringLiteral("Connection refused"), true };
    reader.scripts[QStringLiteral("two")].outcome = ReadOutcome(0);
    const QString targets = writeTargets("one,tcp:127.0.0.1\ntwo,tcp:127.0.0.1\n");

    const int code
        = run({ QStringLiteral("current"), QStringLiteral("--targets"), targets, QStringLiteral("--json") }, &reader);

    // A meter that cannot connect among others still gives 6, not the single-meter code for no
    // connection.
    EXPECT_EQ(code, 6);
    const std::vector<QJsonObject> lines = JsonLines(out_);
    // Two meter lines, then the summary last, whose exit_code matches the process code.
    ASSERT_EQ(lines.size(), 3u) << out_.toStdString();
    EXPECT_EQ(lines[2].value(QStringLiteral("type")).toString(), QStringLiteral("summary"));
    EXPECT_EQ(lines[2].value(QStringLiteral("exit_code")).toInt(), 6);
    const QJsonObject one = JsonMeter(lines, QStringLiteral("one"));
    EXPECT_EQ(one.value(QStringLiteral("result")).toString(), QStringLiteral("not_connected"));
    EXPECT_EQ(one.value(QStringLiteral("message")).toString(), QStringLiteral("Connection refused"));
    // Positions count from 0 in file order, so the first target has position 0.
    EXPECT_EQ(one.value(QStringLiteral("position")).toInt(), 0);
    EXPECT_EQ(
        JsonMeter(lines, QStringLiteral("two")).value(QStringLiteral("result")).toString(), QStringLiteral("read"));
}

TEST_F(ReadProgramInProcess, ASingleMeterPrintsItsValuesForPeopleOrAsJson)
{
    ScriptedMeterReader reader;
    MeterOutcome outcome = ReadOutcome(0);
    outcome.values = { { QStringLiteral("serial_number"), QStringLiteral("Заводской номер"), QStringLiteral("7"),
        QJsonValue(7) } };
    // With --tcp instead of --targets the meter has no name, so its script is keyed by an empty
    // string.
    reader.scripts[QString()].outcome = outcome;

    EXPECT_EQ(run({ QStringLiteral("current"), QStringLiteral("--tcp"), QStringLiteral("127.0.0.1") }, &reader), 0);
    // Without --json a single read meter prints only its values, with no summary table.
    EXPECT_EQ(out_, QStringLiteral("Заводской номер: 7\n"));

    // out_ is cleared so the second run's output is checked alone; err_ keeps both runs' text.
    out_.clear();
    EXPECT_EQ(run({ QStringLiteral("current"), QStringLiteral("--tcp"), QStringLiteral("127.0.0.1"),
                      QStringLiteral("--json") },
                  &reader),
        0);
    // One meter, one line: the same object a --targets run gives each meter.
    const std::vector<QJsonObject> lines = JsonLines(out_);
    ASSERT_EQ(lines.size(), 1u) << out_.toStdString();
    const QJsonObject& json = lines.front();
    EXPECT_EQ(json.value(QStringLiteral("type")).toString(), QStringLiteral("meter"));
    EXPECT_EQ(json.value(QStringLiteral("result")).toString(), QStringLiteral("read"));
    EXPECT_EQ(json.value(QStringLiteral("values")).toObject().value(QStringLiteral("serial_number")).toInt(), 7);
}

TEST_F(ReadProgramInProcess, ASingleMeterThatCannotBeReachedGivesThreeWithTheReason)
{
    ScriptedMeterReader reader;
    // A single meter that cannot connect gives its reason once, after the program's name, and
    // prints nothing on standard output.
    reader.scripts[QString()].connectFailure = ConnectFailure { QStringLiteral("No such file or directory"), false };
    const int code
        = run({ QStringLiteral("comm"), QStringLiteral("--serial"), QStringLiteral("/dev/ttyNOPE") }, &reader);
    EXPECT_EQ(code, ToProcessCode(ExitCode::NotConnected));
    EXPECT_EQ(err_, QStringLiteral("mirat-read: No such file or directory\n"));
    EXPECT_TRUE(out_.isEmpty());
}

TEST_F(ReadProgramInProcess, WithoutAReaderTheChecksStillRunAndNothingIsRead)
{
    // With no reader factory the argument checks still run, and the meter ends as not connected.
    EXPECT_EQ(run({ QStringLiteral("current"), QStringLiteral("--tcp"), QStringLiteral("127.0.0.1") }, nullptr),
        ToProcessCode(ExitCode::NotConnected));
    EXPECT_FALSE(err_.isEmpty());
    EXPECT_TRUE(out_.isEmpty());
}

} // namespace
