// SPDX-License-Identifier: GPL-3.0-or-later
#include "DocText.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <vector>

// The README's examples are shell sessions in indented blocks: a line "$ command"
// (a trailing backslash carries it on), then what the terminal shows, standard
// output and standard error together. Each block runs here in a folder of its
// own, against simulators started for it, and must print what the README says
// (blank lines before a command only set the sessions apart).
// In the README a line "..." stands for any lines, and a line ending in "..."
// for any line that begins so. Times, durations, the clock's offset and its day
// vary from run to run: they are masked on both sides.

namespace {

struct Example {
    int line = 0; // of the block's first command in README.md
    std::string name;
    QString script;
    QStringList expected;
};

void PrintTo(const Example& example, std::ostream* out)
{
    *out << "README.md:" << example.line;
}

std::string NameOf(const QString& command, const std::vector<Example>& earlier)
{
    std::string name;
    for (const QString& word : command.split(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), Qt::SkipEmptyParts))
        if (name.size() < 60) name += (name.empty() ? "" : "_") + word.toStdString();
    int same = 0;
    for (const Example& example : earlier)
        if (example.name.rfind(name, 0) == 0) ++same;
    return same == 0 ? name : name + "_" + std::to_string(same + 1);
}

std::vector<Example> ReadmeExamples()
{
    const QStringList lines = SourceFile(QStringLiteral("README.md")).split(QLatin1Char('\n'));
    const QString indent(4, QLatin1Char(' '));
    std::vector<Example> examples;
    for (int i = 0; i < lines.size(); ++i) {
        if (!lines[i].startsWith(indent + QStringLiteral("$ ")) || (i > 0 && !lines[i - 1].trimmed().isEmpty()))
            continue;
        Example example;
        example.line = i + 1;
        QStringList commands;
        bool continued = false;
        for (; i < lines.size(); ++i) {
            const bool blank = lines[i].trimmed().isEmpty();
            if (!blank && !lines[i].startsWith(indent)) break;
            if (blank && (i + 1 == lines.size() || !lines[i + 1].startsWith(indent))) break;
            const QString text = blank ? QString() : lines[i].mid(indent.size());
            if (continued || text.startsWith(QStringLiteral("$ "))) {
                // A blank line before a command only sets the sessions apart.
                while (!continued && !example.expected.isEmpty() && example.expected.back().isEmpty())
                    example.expected.removeLast();
                commands << (continued ? text : text.mid(2));
                continued = text.endsWith(QLatin1Char('\\'));
            } else {
                example.expected << text;
            }
        }
        --i;
        while (!example.expected.isEmpty() && example.expected.back().isEmpty())
            example.expected.removeLast();
        example.script = commands.join(QLatin1Char('\n'));
        // Named by its first reading, which a reader of the log finds again in the README.
        const auto reading = std::find_if(commands.begin(), commands.end(),
            [](const QString& command) { return command.startsWith(QStringLiteral("mirat-")); });
        example.name = NameOf(reading != commands.end() ? *reading : commands.front(), examples);
        examples.push_back(example);
    }
    return examples;
}

QString Masked(QString line)
{
    static const std::vector<std::pair<QRegularExpression, QString>> kMasks = {
        { QRegularExpression(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}")),
            QStringLiteral("<time>") },
        { QRegularExpression(QStringLiteral("\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d")),
            QStringLiteral("<time>") },
        { QRegularExpression(QStringLiteral("\"started_at\":\"[^\"]*\"")), QStringLiteral("\"started_at\":<time>") },
        { QRegularExpression(QStringLiteral("\"duration_ms\":\\d+")), QStringLiteral("\"duration_ms\":<ms>") },
        { QRegularExpression(QStringLiteral("(за|через) \\d+ мс")), QStringLiteral("\\1 <ms> мс") },
        { QRegularExpression(QStringLiteral("(?<=\\s)\\d+\\.\\d(?=\\s|$)")), QStringLiteral("<s>") },
        { QRegularExpression(QStringLiteral("(Расхождение с часами компьютера, с: )-?\\d+")),
            QStringLiteral("\\1<s>") },
        // The clock set to the computer's takes its day too.
        { QRegularExpression(QStringLiteral("(День недели: )\\S+")), QStringLiteral("\\1<day>") },
    };
    for (const auto& [pattern, mask] : kMasks)
        line.replace(pattern, mask);
    while (line.endsWith(QLatin1Char(' ')))
        line.chop(1);
    return line;
}

bool LineMatches(const QString& expected, const QString& actual)
{
    if (expected.endsWith(QStringLiteral("..."))) return actual.startsWith(expected.chopped(3));
    return actual == expected;
}

// Whether actual lines [a..] are what expected lines [e..] describe, "..." lines standing for any lines.
bool LinesMatch(const QStringList& expected, const QStringList& actual, int e = 0, int a = 0)
{
    if (e == expected.size()) return a == actual.size();
    if (expected[e] == QStringLiteral("...")) {
        for (int skip = a; skip <= actual.size(); ++skip)
            if (LinesMatch(expected, actual, e + 1, skip)) return true;
        return false;
    }
    return a < actual.size() && LineMatches(expected[e], actual[a]) && LinesMatch(expected, actual, e + 1, a + 1);
}

// A mirat-sim for the examples and the address (and pseudo-terminal) it listens on.
class Simulator {
public:
    explicit Simulator(const QStringList& arguments)
    {
        process_.start(QStringLiteral(MIRAT_SIM_PROGRAM), arguments);
        QByteArray output;
        while (!output.contains("READY\n") && process_.waitForReadyRead(10000))
            output += process_.readAllStandardOutput();
        const QString text = QString::fromUtf8(output);
        address = QRegularExpression(QStringLiteral("^TCP (\\S+)$"), QRegularExpression::MultilineOption)
                      .match(text)
                      .captured(1);
        pty = QRegularExpression(QStringLiteral("^PTY (\\S+)$"), QRegularExpression::MultilineOption)
                  .match(text)
                  .captured(1);
    }
    ~Simulator()
    {
        process_.terminate();
        if (!process_.waitForFinished(10000)) process_.kill();
    }

    QString address;
    QString pty;

private:
    QProcess process_;
};

class ReadmeExample : public ::testing::TestWithParam<Example> { };

TEST_P(ReadmeExample, PrintsWhatTheReadmeShows)
{
    const Example& example = GetParam();
    const QString meter = QStringLiteral(MIRAT_SOURCE_ROOT "/docs/examples/meter.json");
    // As the README names them: the meter on 1502 (and its modem line), a silent one on 1503,
    // one that drops every second request on 1504.
    Simulator still({ "--scenario", meter, "--tcp", "127.0.0.1:0", "--rtu-pty", "--modem" });
    Simulator silent({ "--tcp", "127.0.0.1:0", "--drop-every", "1" });
    Simulator lossy({ "--scenario", meter, "--tcp", "127.0.0.1:0", "--drop-every", "2" });
    ASSERT_FALSE(still.address.isEmpty() || still.pty.isEmpty() || silent.address.isEmpty() || lossy.address.isEmpty());
    const QList<std::pair<QString, QString>> places
        = { { QStringLiteral("127.0.0.1:1502"), still.address }, { QStringLiteral("127.0.0.1:1503"), silent.address },
              { QStringLiteral("127.0.0.1:1504"), lossy.address }, { QStringLiteral("/dev/pts/0"), still.pty } };

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile targets(dir.filePath(QStringLiteral("meters.csv")));
    ASSERT_TRUE(targets.open(QIODevice::WriteOnly));
    targets.write(
        QStringLiteral("first,tcp:%1\nsilent,tcp:%2\nsecond,tcp:%1\n").arg(still.address, silent.address).toUtf8());
    targets.close();

    QString script = example.script;
    for (const auto& [shown, real] : places)
        script.replace(shown, real);
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Moscow"));
    environment.insert(QStringLiteral("PATH"),
        QFileInfo(QStringLiteral(MIRAT_READ_PROGRAM)).path() + QLatin1Char(':')
            + QFileInfo(QStringLiteral(MIRAT_SIM_PROGRAM)).path() + QLatin1Char(':')
            + environment.value(QStringLiteral("PATH")));
    shell.setProcessEnvironment(environment);
    shell.setWorkingDirectory(dir.path());
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start(QStringLiteral("sh"), { QStringLiteral("-c"), script });
    ASSERT_TRUE(shell.waitForFinished(60000)) << script.toStdString();

    QString printed = QString::fromUtf8(shell.readAllStandardOutput());
    for (const QString& folder : { QFileInfo(dir.path()).canonicalFilePath(), dir.path() })
        printed.replace(folder, QStringLiteral("/home/operator"));
    for (const auto& [shown, real] : places)
        printed.replace(real, shown);
    // A terminal shows CR LF lines (the CSV export's) as it shows LF lines.
    printed.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QStringList actual = printed.split(QLatin1Char('\n'));
    if (actual.back().isEmpty()) actual.removeLast();

    QStringList expectedMasked;
    QStringList actualMasked;
    for (const QString& line : example.expected)
        expectedMasked << Masked(line);
    for (const QString& line : actual)
        actualMasked << Masked(line);
    EXPECT_TRUE(LinesMatch(expectedMasked, actualMasked))
        << "README.md:" << example.line << " shows\n"
        << example.expected.join(QLatin1Char('\n')).toStdString() << "\n\nbut the programs print\n"
        << actual.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Readme, ReadmeExample, ::testing::ValuesIn(ReadmeExamples()), [](const auto& info) { return info.param.name; });

TEST(ReadmeExampleMatching, EllipsesStandForLinesAndLineEnds)
{
    const QStringList actual = { "a", "b 1", "c", "d" };
    EXPECT_TRUE(LinesMatch({ "a", "b 1", "c", "d" }, actual));
    EXPECT_TRUE(LinesMatch({ "a", "...", "d" }, actual));
    EXPECT_TRUE(LinesMatch({ "a", "b...", "...", "d" }, actual));
    EXPECT_TRUE(LinesMatch({ "..." }, actual));
    EXPECT_FALSE(LinesMatch({ "a", "b 1", "c" }, actual));
    EXPECT_FALSE(LinesMatch({ "a", "b 2", "c", "d" }, actual));
    EXPECT_FALSE(LinesMatch({ "a", "...", "e" }, actual));
    EXPECT_EQ(Masked(QStringLiteral("Секунд 0.5  Причина")), QStringLiteral("Секунд <s>  Причина"));
    EXPECT_EQ(Masked(QStringLiteral("Расход: 8.75 м3/час")), QStringLiteral("Расход: 8.75 м3/час"));
}

} // namespace
