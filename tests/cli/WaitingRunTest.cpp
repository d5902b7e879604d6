// SPDX-License-Identifier: GPL-3.0-or-later
// A run that waits: on a silent meter it sleeps until the reply's time-out
// (no timer of its own wakes it), and a modem that never answers is given up
// after --dial-timeout.

#include "CliTestSupport.h"
#include "SimulatedMeter.h"

#include <QElapsedTimer>
#include <QFile>

using namespace clitest;

namespace {

// The main thread's voluntary context switches: each wake-up of an idle event loop is one.
long WakeUps(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("voluntary_ctxt_switches:")) return line.mid(line.indexOf(':') + 1).trimmed().toLong();
    return -1;
}

TEST(WaitingRun, ASilentMeterLeavesTheProgramAsleepUntilItsTimeOut)
{
    SimulatedMeter silent(Route::Tcp, [] {
        sim::Scenario scenario = StillScenario();
        scenario.faults.dropEvery = 1;
        return scenario;
    }());
    ASSERT_TRUE(silent.isValid());
    QElapsedTimer sinceStart;
    sinceStart.start();
    long before = -1;
    long after = -1;
    const ReaderRun run = RunReader(Args({ "current", "--timeout", "2500" }) << silent.connectionArgs(),
        QStringLiteral("C"), [&](QProcess& process) {
            // Started, connected and the request sent: from here it only waits.
            if (before < 0 && sinceStart.elapsed() >= 600) before = WakeUps(process.processId());
            if (sinceStart.elapsed() < 1800) return false;
            after = WakeUps(process.processId());
            return true;
        });
    EXPECT_EQ(run.code, 4) << run.err.toStdString();
    ASSERT_GE(before, 0);
    ASSERT_GE(after, 0);
    // A 100 ms poll would wake it a dozen times in these 1.2 s.
    EXPECT_LE(after - before, 3);
}

TEST(WaitingRun, AModemThatNeverAnswersIsGivenUpAfterTheDialTimeOut)
{
    sim::Scenario scenario = StillScenario();
    scenario.modem.dialAnswer.clear();
    SimulatedMeter meter(Route::PtyThroughModem, scenario);
    ASSERT_TRUE(meter.isValid());
    const ReaderRun run
        = RunReader(Args({ "current", "--dial-timeout", "700" }) << meter.connectionArgs(), QStringLiteral("C"));
    EXPECT_EQ(run.code, 3) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Модем не ответил за 700 мс"))) << run.err.toStdString();
    EXPECT_GE(run.elapsedMs, 665); // Qt's coarse timers may fire up to 5% early
    // The dial's own minute is not waited, only the modem's hang-up guard times.
    EXPECT_LT(run.elapsedMs, 5000);
}

} // namespace
