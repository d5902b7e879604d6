// SPDX-License-Identifier: GPL-3.0-or-later
// Two rounds of a fleet as a scheduler runs them: the real mirat-read into a real store
// while one simulated meter's line is cut, and again after it answers; mirat-read status
// between and after says what a monitoring system would see.

#include "CliTestSupport.h"
#include "SimulatedMeter.h"

#include <QJsonObject>
#include <QTemporaryDir>

#include <map>

using namespace clitest;

namespace {

constexpr int kMembers = 3;
constexpr int kSilentMember = 1;
constexpr int kSilentRoundTimeoutMs = 300;

QString MeterName(int member)
{
    return QStringLiteral("meter%1").arg(member);
}

// What the round's --json lines say of each meter, by name: its result.
std::map<QString, QString> ResultByName(const QString& out)
{
    std::map<QString, QString> results;
    for (const QJsonObject& line : JsonLines(out)) {
        if (line.value(QStringLiteral("type")).toString() != QStringLiteral("meter")) continue;
        results[line.value(QStringLiteral("meter")).toString()] = line.value(QStringLiteral("result")).toString();
    }
    return results;
}

const QString kRead = QStringLiteral("read");
const QString kFailed = QStringLiteral("instrument_failed");

// The line of mirat-read status about one meter.
QString StatusLineOf(const QString& out, int member)
{
    for (const QString& line : Lines(out))
        if (line.startsWith(MeterName(member))) return line;
    return {};
}

TEST(SilentMemberRounds, FailsInTheRoundItIsSilentAndIsReadAndFreshInTheNext)
{
    // The simulator's life runs on the test's clock: the first round meets the silence, the second its end.
    sim::Scenario scenario = StillScenario();
    scenario.fleetSize = kMembers;
    scenario.faults.silentSpells
        = { { .firstMember = kSilentMember, .lastMember = kSilentMember, .fromMs = 0, .untilMs = 2000 } };
    qint64 now = 0;
    sim::Simulator simulator(std::move(scenario), [&now] { return now; });
    ASSERT_NE(simulator.startTcp(), 0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray targets;
    const QList<quint16> ports = simulator.tcpPorts();
    for (int member = 0; member < kMembers; ++member)
        targets += QStringLiteral("%1,tcp:127.0.0.1:%2\n").arg(MeterName(member)).arg(ports[member]).toUtf8();
    const QString targetsFile = dir.filePath(QStringLiteral("fleet.csv"));
    ASSERT_TRUE(WriteFile(targetsFile, targets));
    const QString store = dir.filePath(QStringLiteral("meters.db"));
    const QStringList round = Args({ "current", "--json", "--delay", "0", "--timeout" })
        << QString::number(kSilentRoundTimeoutMs) << QStringLiteral("--targets") << targetsFile << QStringLiteral("--db")
        << store;

    const ReaderRun first = RunReader(round);
    EXPECT_NE(first.code, 0) << "a meter failed";
    EXPECT_EQ(ResultByName(first.out),
        (std::map<QString, QString> { { MeterName(0), kRead }, { MeterName(1), kFailed }, { MeterName(2), kRead } }))
        << first.out.toStdString();
    EXPECT_GE(simulator.stats(kSilentMember).silenced, 1u);
    EXPECT_EQ(simulator.stats(kSilentMember).replies, 0u);

    const ReaderRun between = RunReader(Args({ "status", "--db" }) << store);
    EXPECT_EQ(between.code, 2) << between.out.toStdString();
    EXPECT_TRUE(StatusLineOf(between.out, kSilentMember).contains(QStringLiteral("CRITICAL, never read")))
        << between.out.toStdString();
    EXPECT_TRUE(StatusLineOf(between.out, 0).contains(QStringLiteral(": OK, last reading ")))
        << between.out.toStdString();

    now = 2000;
    const ReaderRun second = RunReader(round);
    EXPECT_EQ(second.code, 0) << second.out.toStdString() << second.err.toStdString();
    EXPECT_EQ(ResultByName(second.out),
        (std::map<QString, QString> { { MeterName(0), kRead }, { MeterName(1), kRead }, { MeterName(2), kRead } }))
        << second.out.toStdString();
    EXPECT_GE(simulator.stats(kSilentMember).replies, 1u);

    const ReaderRun after = RunReader(Args({ "status", "--db" }) << store);
    EXPECT_EQ(after.code, 0) << after.out.toStdString();
    EXPECT_TRUE(after.out.startsWith(QStringLiteral("MIRAT OK - 3 meters"))) << after.out.toStdString();
    EXPECT_TRUE(StatusLineOf(after.out, kSilentMember).contains(QStringLiteral(": OK, last reading ")))
        << after.out.toStdString();
}

} // namespace
