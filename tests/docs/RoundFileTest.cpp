// SPDX-License-Identifier: GPL-3.0-or-later
#include "DocText.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// A round file (/etc/mirat/NAME.conf) is read by systemd as the service's
// EnvironmentFile and by a shell alike. The example the package ships and
// every one the README shows must be both, and must make a round that runs:
// the service's own ExecStart, with its words split as systemd splits them,
// against the simulated instrument.

namespace {

struct RoundFile {
    std::string name;
    QString origin;
    QString text;
};

void PrintTo(const RoundFile& file, std::ostream* out)
{
    *out << file.origin.toStdString();
}

std::vector<RoundFile> RoundFiles()
{
    std::vector<RoundFile> files;
    files.push_back({ "shipped_example", QStringLiteral("packaging/doc/mirat-read.conf"),
        SourceFile(QStringLiteral("packaging/doc/mirat-read.conf")) });
    // In the README: an indented block whose first line names the file, up to its first blank line.
    const QStringList lines = SourceFile(QStringLiteral("README.md")).split(QLatin1Char('\n'));
    const QRegularExpression title(QStringLiteral("^ {4}# /etc/mirat/([a-z0-9-]+)\\.conf\\b"));
    for (int i = 0; i < lines.size(); ++i) {
        const auto match = title.match(lines[i]);
        if (!match.hasMatch()) continue;
        RoundFile file { "readme_" + match.captured(1).toStdString(), QStringLiteral("README.md:%1").arg(i + 1), {} };
        for (; i < lines.size() && lines[i].startsWith(QStringLiteral("    ")); ++i)
            file.text += lines[i].mid(4) + '\n';
        files.push_back(file);
    }
    return files;
}

// The service's command line as a shell runs it: systemd passes ${NAME} as one
// word and splits $NAME at blanks, as a shell does with "${NAME}" and $NAME.
QString ServiceCommandLine()
{
    const QString unit = SourceFile(QStringLiteral("packaging/systemd/mirat-read@.service.in"));
    QString line = QRegularExpression(QStringLiteral("^ExecStart=(.*)$"), QRegularExpression::MultilineOption)
                       .match(unit)
                       .captured(1);
    line.replace(QStringLiteral("@MIRAT_BIN_DIR@"), QFileInfo(QStringLiteral(MIRAT_READ_PROGRAM)).path());
    line.replace(QRegularExpression(QStringLiteral("\\$\\{(\\w+)\\}")), QStringLiteral("\"${\\1}\""));
    return line;
}

// The service's defaults (its Environment= lines), which the round file overrides.
QString ServiceDefaults()
{
    const QString unit = SourceFile(QStringLiteral("packaging/systemd/mirat-read@.service.in"));
    QString defaults;
    const QRegularExpression setting(QStringLiteral("^Environment=(\\w+)=(.*)$"), QRegularExpression::MultilineOption);
    for (auto match = setting.globalMatch(unit); match.hasNext();) {
        const auto found = match.next();
        defaults += QStringLiteral("%1='%2'\n").arg(found.captured(1), found.captured(2));
    }
    return defaults;
}

struct ShellRun {
    int exitCode = -1;
    QString out;
    QString err;
};

ShellRun Shell(const QStringList& arguments, const QString& folder)
{
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QLatin1String(name));
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(folder);
    shell.start(QStringLiteral("sh"), arguments);
    ShellRun run;
    if (!shell.waitForFinished(60000)) {
        shell.kill();
        shell.waitForFinished();
        return run;
    }
    run.exitCode = shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
    run.out = QString::fromUtf8(shell.readAllStandardOutput());
    run.err = QString::fromUtf8(shell.readAllStandardError());
    return run;
}

class RoundFileOf : public ::testing::TestWithParam<RoundFile> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_FALSE(GetParam().text.isEmpty()) << GetParam().origin.toStdString();
        QFile file(dir.filePath(QStringLiteral("round.conf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GetParam().text.toUtf8());
    }

    QTemporaryDir dir;
};

TEST_P(RoundFileOf, IsAShellFileOfTheServicesSettings)
{
    const ShellRun syntax = Shell({ QStringLiteral("-n"), QStringLiteral("round.conf") }, dir.path());
    EXPECT_EQ(syntax.exitCode, 0) << syntax.err.toStdString();
    // Only NAME=value lines and comments: systemd reads nothing else.
    const QRegularExpression assignment(
        QStringLiteral("^(MIRAT_(COMMAND|TARGETS|OUT|OPTIONS)|PG[A-Z]+)=(\"[^\"]*\"|\\S*)$"));
    for (const QString& line : GetParam().text.split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        EXPECT_TRUE(assignment.match(line).hasMatch()) << line.toStdString();
    }
    const ShellRun sourced
        = Shell({ QStringLiteral("-c"),
                    QStringLiteral(". ./round.conf && printf '%s|%s' \"$MIRAT_COMMAND\" \"$MIRAT_TARGETS\"") },
            dir.path());
    EXPECT_EQ(sourced.exitCode, 0) << sourced.err.toStdString();
    const QStringList values = sourced.out.split(QLatin1Char('|'));
    ASSERT_EQ(values.size(), 2);
    EXPECT_TRUE(Commands(RunProgram(QStringLiteral(MIRAT_READ_PROGRAM), { QStringLiteral("--help") }).out)
                    .contains(values[0].section(QLatin1Char(' '), 0, 0)))
        << values[0].toStdString();
    EXPECT_TRUE(values[1].startsWith(QStringLiteral("/etc/mirat/"))) << values[1].toStdString();
}

// The round's own targets file and folder stand in for the machine's, and an
// SQLite file in it for the PostgreSQL server a round file may name.
TEST_P(RoundFileOf, MakesARoundThatReadsAsTheServiceRunsIt)
{
    QProcess simulator;
    simulator.start(QStringLiteral(MIRAT_SIM_PROGRAM),
        { QStringLiteral("--scenario"), QStringLiteral(MIRAT_SOURCE_ROOT "/docs/examples/meter.json"),
            QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0") });
    QByteArray banner;
    while (!banner.contains("READY\n") && simulator.waitForReadyRead(10000))
        banner += simulator.readAllStandardOutput();
    const QString address = QRegularExpression(QStringLiteral("^TCP (\\S+)$"), QRegularExpression::MultilineOption)
                                .match(QString::fromUtf8(banner))
                                .captured(1);
    ASSERT_FALSE(address.isEmpty());
    QFile targets(dir.filePath(QStringLiteral("meters.csv")));
    ASSERT_TRUE(targets.open(QIODevice::WriteOnly));
    targets.write(QStringLiteral("boiler,tcp:%1\npump,tcp:%1\nwell,tcp:%1\n").arg(address).toUtf8());
    targets.close();

    const QString script = ServiceDefaults().replace(QStringLiteral("%i"), QStringLiteral("round"))
        + QStringLiteral(". ./round.conf\n"
                         "MIRAT_TARGETS=\"$PWD/meters.csv\" MIRAT_OUT=\"$PWD/out\"\n"
                         "MIRAT_OPTIONS=$(printf '%s' \"$MIRAT_OPTIONS\" | sed \"s|--db [^ ]*|--db $PWD/store.db|\")\n"
                         "exec ")
        + ServiceCommandLine() + QLatin1Char('\n');
    const ShellRun round = Shell({ QStringLiteral("-c"), script }, dir.path());
    simulator.terminate();
    simulator.waitForFinished(10000);
    EXPECT_EQ(round.exitCode, 0) << round.err.toStdString();
    // The summary, the last JSON line: every meter of this host's share read.
    const QJsonObject summary
        = QJsonDocument::fromJson(round.out.trimmed().split(QLatin1Char('\n')).last().toUtf8()).object();
    EXPECT_EQ(summary.value(QStringLiteral("type")).toString(), QStringLiteral("summary")) << round.out.toStdString();
    EXPECT_GE(summary.value(QStringLiteral("read")).toInt(), 1);
    EXPECT_EQ(summary.value(QStringLiteral("failed")).toInt(-1), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rounds, RoundFileOf, ::testing::ValuesIn(RoundFiles()), [](const auto& info) { return info.param.name; });

} // namespace
