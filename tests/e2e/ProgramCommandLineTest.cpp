// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <signal.h>

// The window program as the system starts and stops it: its own process, its
// exit code, and what it leaves on the disk.

namespace {

const QString kProgram = QStringLiteral(MIRAT_MODBUS_PROGRAM);

// As a scheduler or a terminal without a desktop starts it.
QProcessEnvironment WithoutDisplay()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QString::fromLatin1(name));
    return environment;
}

struct Finished {
    int code = -1;
    QString out;
};

Finished RunWithoutDisplay(const QStringList& arguments)
{
    QProcess program;
    program.setProcessEnvironment(WithoutDisplay());
    program.start(kProgram, arguments);
    Finished run;
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished();
        ADD_FAILURE() << "the program did not end";
        return run;
    }
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    run.code = program.exitCode();
    run.out = QString::fromUtf8(program.readAllStandardOutput());
    return run;
}

TEST(ProgramCommandLine, HelpAndVersionNeedNoDisplay)
{
    for (const char* option : { "--help", "-h" }) {
        const Finished help = RunWithoutDisplay({ QString::fromLatin1(option) });
        EXPECT_EQ(help.code, 0) << option;
        EXPECT_TRUE(help.out.startsWith("Использование: mirat-modbus")) << help.out.toStdString();
        EXPECT_TRUE(help.out.contains("--demo")) << option;
        EXPECT_TRUE(help.out.contains("--version")) << option;
    }
    const Finished version = RunWithoutDisplay({ QStringLiteral("--version") });
    EXPECT_EQ(version.code, 0);
    EXPECT_TRUE(QRegularExpression(
        QStringLiteral("^mirat-modbus \\d+\\.\\d+\\S*\\nЛицензия GPL-3.0-or-later: GNU GPL версии 3 "))
                    .match(version.out)
                    .hasMatch())
        << version.out.toStdString();
    // Asked for help among other things, the program still only helps.
    EXPECT_EQ(RunWithoutDisplay({ QStringLiteral("--demo"), QStringLiteral("--help") }).code, 0);
}

struct StopCase {
    const char* name;
    int signal;
};

class DemoStop : public ::testing::TestWithParam<StopCase> { };

// The demo keeps its settings and reports in a temporary folder; however the
// system stops it, the folder goes with it.
TEST_P(DemoStop, RemovesTheDemosFolder)
{
    QTemporaryDir start;
    ASSERT_TRUE(start.isValid());
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(start.path());
    program.start(kProgram, { QStringLiteral("--demo") });
    ASSERT_TRUE(program.waitForStarted(5000));

    QString folder;
    QByteArray out;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            out += program.readAllStandardOutput();
            const QRegularExpressionMatch found
                = QRegularExpression(QStringLiteral("Settings and reports in (\\S+)\\n")).match(QString::fromUtf8(out));
            if (found.hasMatch()) folder = found.captured(1);
            return !folder.isEmpty();
        },
        10000))
        << out.toStdString();
    ASSERT_TRUE(QFileInfo(folder).isDir());
    // The window is up once the demo has written nothing yet but runs its loop; give it that moment.
    QTest::qWait(300);

    ASSERT_EQ(::kill(static_cast<pid_t>(program.processId()), GetParam().signal), 0);
    ASSERT_TRUE(program.waitForFinished(10000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "ended by itself, not killed by the signal";
    EXPECT_EQ(program.exitCode(), 128 + GetParam().signal);
    EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
    EXPECT_EQ(QDir(start.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList())
        << "nothing written where it was started";
}

INSTANTIATE_TEST_SUITE_P(ProgramCommandLine, DemoStop,
    ::testing::Values(
        StopCase { "Terminate", SIGTERM }, StopCase { "Interrupt", SIGINT }, StopCase { "HangUp", SIGHUP }),
    [](const ::testing::TestParamInfo<StopCase>& info) { return std::string(info.param.name); });

} // namespace
