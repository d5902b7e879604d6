// SPDX-License-Identifier: GPL-3.0-or-later
// --retry through the real mirat-read: a meter that comes back within the
// round is read on its retry, and only meters whose line failed are retried.

#include "CliTestSupport.h"
#include "SimulatedMeter.h"
#include "common/RefusingPort.h"

#include "cli/ExitCode.h"

#include <QTemporaryDir>

#include <optional>

using namespace clitest;

namespace {

QString TcpTarget(const QStringList& connectionArgs)
{
    return QStringLiteral("tcp:") + connectionArgs.value(1);
}

// Four meters: one answering, one whose port opens only once the round has
// failed it, one on a serial device that does not exist, one whose instrument
// refuses the current data with an exception. Only the second is read again,
// and it is read then.
TEST(RetryRound, AMeterThatComesBackWithinTheRoundIsReadOnItsRetryAndNoOtherIsRetried)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SimulatedMeter answering(Route::Tcp);
    SimulatedMeter refusing(Route::Tcp);
    ASSERT_TRUE(answering.isValid() && refusing.isValid());
    refusing.sim().faults().exceptionFunction = 4;
    refusing.sim().faults().exceptionCode = 2;
    // Refused until the meter comes back: no server started meanwhile takes its port.
    std::optional<RefusingPort> lateHeld(std::in_place);
    const quint16 latePort = lateHeld->port();
    sim::Simulator late(StillScenario());
    const QString targets = dir.filePath(QStringLiteral("fleet.csv"));
    ASSERT_TRUE(WriteFile(targets,
        QStringLiteral("answering,%1\nlate,tcp:127.0.0.1:%2\nmissing,serial:/nonexistent/ttyMIRAT\nrefusing,%3\n")
            .arg(TcpTarget(answering.connectionArgs()))
            .arg(latePort)
            .arg(TcpTarget(refusing.connectionArgs()))
            .toUtf8()));

    QString seenErr;
    const ReaderRun run = RunReader(
        Args({ "current", "--json", "--quiet", "--timeout", "300", "--retry", "2", "--retry-delay", "1s", "--targets" })
            << targets << QStringLiteral("--out") << dir.path() << QStringLiteral("--metrics")
            << dir.filePath(QStringLiteral("round.prom")),
        QStringLiteral("C"), [&](QProcess& process) {
            seenErr += QString::fromUtf8(process.readAllStandardError());
            if (!seenErr.contains(QStringLiteral("late: "))) return false;
            // The meter comes back during the pause before the retry.
            lateHeld.reset();
            return late.startTcp(QHostAddress(QHostAddress::LocalHost), latePort) == latePort;
        });
    const QString err = seenErr + run.err;

    EXPECT_EQ(run.code, ToProcessCode(ExitCode::SomeMetersFailed)) << err.toStdString();
    const std::vector<QJsonObject> lines = JsonLines(run.out);
    struct Expected {
        const char* meter;
        const char* result;
        int attempts;
    };
    for (const Expected& e : { Expected { "answering", "read", 1 }, Expected { "late", "read", 2 },
             Expected { "missing", "not_connected", 1 }, Expected { "refusing", "instrument_failed", 1 } }) {
        const QJsonObject line = JsonMeter(lines, QString::fromLatin1(e.meter));
        EXPECT_EQ(line.value(QStringLiteral("result")).toString().toStdString(), e.result) << e.meter;
        EXPECT_EQ(line.value(QStringLiteral("attempts")).toInt(), e.attempts) << e.meter;
    }
    // The held meter says so once; the others are not announced for a retry.
    EXPECT_EQ(err.count(QStringLiteral("будет прочитан ещё раз")), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(QRegularExpression(QStringLiteral("late: [^\\n]*будет прочитан ещё раз"))))
        << err.toStdString();
    // One meter line each, the retried one included.
    EXPECT_EQ(lines.size(), 5u); // four meters and the summary
    // The metrics count the turns, and the retried meter's counts are those of both.
    const QString metrics = QString::fromUtf8(FileBytes(dir.filePath(QStringLiteral("round.prom"))));
    for (const auto& [meter, attempts] : { std::pair { "late", 2 }, std::pair { "answering", 1 } }) {
        const QRegularExpression sample(
            QStringLiteral("^mirat_meter_attempts\\{meter=\"%1\"[^}]*\\} %2$").arg(QLatin1String(meter)).arg(attempts),
            QRegularExpression::MultilineOption);
        EXPECT_TRUE(sample.match(metrics).hasMatch()) << meter << "\n" << metrics.toStdString();
    }
    EXPECT_TRUE(metrics.contains(QRegularExpression(
        QStringLiteral("^mirat_meter_up\\{meter=\"late\"[^}]*\\} 1$"), QRegularExpression::MultilineOption)));
}

// A meter that never comes back: the rounds are spent and it ends as not
// connected, the pauses between them kept.
TEST(RetryRound, AMeterThatNeverComesBackEndsAfterItsRetries)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString targets = dir.filePath(QStringLiteral("fleet.csv"));
    const RefusingPort gone;
    ASSERT_TRUE(WriteFile(targets, QStringLiteral("gone,tcp:%1\n").arg(gone.endpoint()).toUtf8()));
    const ReaderRun run = RunReader(Args({ "current", "--json", "--quiet", "--timeout", "300", "--retry", "2",
                                        "--retry-delay", "300ms", "--targets" })
        << targets << QStringLiteral("--out") << dir.path());
    EXPECT_EQ(run.code, ToProcessCode(ExitCode::SomeMetersFailed)) << run.err.toStdString();
    const QJsonObject line = JsonMeter(JsonLines(run.out), QStringLiteral("gone"));
    EXPECT_EQ(line.value(QStringLiteral("result")).toString(), QStringLiteral("not_connected"));
    EXPECT_EQ(line.value(QStringLiteral("attempts")).toInt(), 3);
    EXPECT_GE(run.elapsedMs, 600);
    EXPECT_EQ(run.err.count(QStringLiteral("будет прочитан ещё раз")), 2) << run.err.toStdString();
}

} // namespace
