// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliTestSupport.h"
#include "SimulatedMeter.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// --trace and --trace-file through the real mirat-read against a simulated
// meter that drops requests and damages replies: every frame appears, in the
// order it went, the lost ones as "нет ответа", the damaged ones marked.

using namespace clitest;

namespace {

// Passed as --timeout so that each dropped request gives up after a quarter second, which keeps a
// run with several drops short.
constexpr int kTraceTimeoutMs = 250;

// Keeps only the lines shaped like a frame: an optional "name: " prefix, as in a --targets run,
// then a timestamp with milliseconds, then → for a request, ← for a reply or × for a request that
// got none. Messages and any earlier text in the file are left out, so they never count as frames.
QStringList TraceLines(const QString& text)
{
    // Static, so the pattern is compiled once for every call.
    static const QRegularExpression frameLine(
        QStringLiteral(R"(^(\S+: )?\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [→←×] )"));
    QStringList lines;
    for (const QString& line : Lines(text))
        if (frameLine.match(line).hasMatch()) lines << line;
    return lines;
}

// Gives an empty string when the file cannot be opened, so a missing trace file yields no frame
// lines and the comparisons fail instead of the test stopping.
QString FileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Counts lines holding the text anywhere; the cast narrows count_if's difference type for
// comparison with the int counts below.
int CountContaining(const QStringList& lines, const QString& text)
{
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const QString& l) { return l.contains(text); }));
}

} // namespace

// The simulated meter drops every third request and damages the CRC of every fourth reply, and the
// trace line counts are checked against the meter's own tally of what happened.
TEST(FrameTrace, DropsAndBadCrcsShowInOrderWithTheirTimes)
{
    sim::Scenario scenario = StillScenario();
    scenario.faults.dropEvery = 3;
    scenario.faults.corruptCrcEvery = 4;
    SimulatedMeter meter(Route::Pty, scenario);
    ASSERT_TRUE(meter.isValid());
    QTemporaryDir out;
    const QString traceFile = QDir(out.path()).filePath(QStringLiteral("trace.log"));
    // --trace sends frames to standard error and --trace-file writes them to the file; both are
    // given so the two outputs can be compared.
    QStringList arguments = Args({ "archive", "hourly", "--count", "6", "--trace", "--trace-file" }) << traceFile;
    arguments << QStringLiteral("--out") << out.path() << meter.connectionArgs();
    arguments << QStringLiteral("--timeout") << QString::number(kTraceTimeoutMs);
    const ReaderRun run = RunReader(arguments);
    // Exit code 0 despite the faults means the retries got every record.
    ASSERT_EQ(run.code, 0) << run.err.toStdString();

    const QStringList lines = TraceLines(FileText(traceFile));
    EXPECT_EQ(TraceLines(run.err), lines) << "standard error and the file carry the same lines";
    const sim::MeterStats stats = meter.sim().totalStats();
    // Both counts must be above zero, or the counting checks below could pass with no fault ever
    // shown.
    ASSERT_GT(stats.drops, 0u);
    ASSERT_GT(stats.badCrcs, 0u);
    // Lines over this route carry "COM", so each request line must match one request the meter
    // saw.
    EXPECT_EQ(CountContaining(lines, QStringLiteral(" → COM")), static_cast<int>(stats.requests));
    EXPECT_EQ(CountContaining(lines, QStringLiteral(" × COM")), static_cast<int>(stats.drops));
    EXPECT_EQ(CountContaining(lines, QStringLiteral("ошибка CRC")), static_cast<int>(stats.badCrcs));

    // Each request is followed by its reply, damaged or not, or by the line that says none came.
    static const QRegularExpression replyTime(QStringLiteral(R"(ответ через \d+ мс)"));
    static const QRegularExpression noReply(QStringLiteral(R"(! нет ответа за \d+ мс$)"));
    // True between a request line and its outcome; two requests in a row, or an outcome with no
    // request, fails the loop.
    bool requestOpen = false;
    for (const QString& line : lines) {
        SCOPED_TRACE(line.toStdString());
        if (line.contains(QStringLiteral(" → COM"))) {
            EXPECT_FALSE(requestOpen) << "two requests without a line between";
            EXPECT_TRUE(line.contains(QStringLiteral("адрес ")));
            requestOpen = true;
        } else if (line.contains(QStringLiteral(" ← COM"))) {
            EXPECT_TRUE(requestOpen);
            EXPECT_TRUE(replyTime.match(line).hasMatch());
            // A damaged reply is shown as it came, marked; the retry follows it.
            EXPECT_EQ(line.contains(QStringLiteral("ошибка CRC")), line.contains(QStringLiteral(" ← COM     ! ")));
            requestOpen = false;
        } else {
            EXPECT_TRUE(line.contains(QStringLiteral(" × COM")));
            EXPECT_TRUE(noReply.match(line).hasMatch());
            requestOpen = false;
        }
    }
}

// Two targets, north and south, both point at the same simulated TCP meter, and the trace file
// already holds a line to show it is appended to, not truncated.
TEST(FrameTrace, ATargetsRunNamesTheMeterOnEachLineAndTheFileIsAppendedTo)
{
    SimulatedMeter meter(Route::Tcp);
    ASSERT_TRUE(meter.isValid());
    QTemporaryDir dir;
    // The second connection argument is taken as the address the targets lines reuse.
    const QString address = meter.connectionArgs().at(1);
    const QString targets = QDir(dir.path()).filePath(QStringLiteral("meters.csv"));
    ASSERT_TRUE(WriteFile(targets, QStringLiteral("north,tcp:%1\nsouth,tcp:%1\n").arg(address).toUtf8()));
    const QString traceFile = QDir(dir.path()).filePath(QStringLiteral("trace.log"));
    ASSERT_TRUE(WriteFile(traceFile, "an earlier night\n"));

    QStringList arguments = Args({ "current", "--targets" }) << targets << QStringLiteral("--out") << dir.path();
    arguments << QStringLiteral("--trace-file") << traceFile;
    const ReaderRun run = RunReader(arguments);
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    // Without --trace, no frame lines reach standard error even though the file gets them.
    EXPECT_TRUE(TraceLines(run.err).isEmpty()) << "--trace-file alone leaves standard error to the messages";

    const QString text = FileText(traceFile);
    EXPECT_TRUE(text.startsWith(QStringLiteral("an earlier night\n")));
    const QStringList lines = TraceLines(text);
    // Four lines, in file order: north's request and reply, then south's, each prefixed with its
    // name.
    ASSERT_EQ(lines.size(), 4) << text.toStdString(); // one request and its reply per meter
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("north: ")) && lines[0].contains(QStringLiteral(" → TCP")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("north: ")) && lines[1].contains(QStringLiteral(" ← TCP")));
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("south: ")) && lines[2].contains(QStringLiteral(" → TCP")));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("south: ")) && lines[3].contains(QStringLiteral(" ← TCP")));
}

// A trace file in a folder that does not exist must end the run with code 5 before the meter sees
// a single request.
TEST(FrameTrace, ATraceFileThatCannotBeOpenedStopsTheRunBeforeAnyExchange)
{
    SimulatedMeter meter(Route::Tcp);
    ASSERT_TRUE(meter.isValid());
    QTemporaryDir dir;
    const QString inMissingFolder = QDir(dir.path()).filePath(QStringLiteral("no/such/folder/trace.log"));
    QStringList arguments = Args({ "current", "--trace-file" }) << inMissingFolder << meter.connectionArgs();
    const ReaderRun run = RunReader(arguments);
    EXPECT_EQ(run.code, 5);
    EXPECT_TRUE(run.err.contains(QStringLiteral("--trace-file: не удалось открыть файл"))) << run.err.toStdString();
    EXPECT_EQ(meter.sim().totalStats().requests, 0u);
}
