// SPDX-License-Identifier: GPL-3.0-or-later
// mirat-read as its own process against meters behind a simulated gateway:
// archives read through faults give the direct connection's report byte for
// byte, the gateway's exceptions are told in its own words, a connection
// closed under an exchange ends the run at once.

#include "CliTestSupport.h"
#include "SimulatedMeter.h"

#include "archive/ArchiveReportFormat.h"
#include "cli/ExitCode.h"

#include <QDir>
#include <QTemporaryDir>

using namespace clitest;

namespace {

// The two framings through which the gateway is reached, each run as its own instance of the
// parameterised tests.
enum class Kind { ModbusTcp, RtuOverTcp };

std::string KindName(const ::testing::TestParamInfo<Kind>& info)
{
    return info.param == Kind::ModbusTcp ? "ModbusTcpUnitId" : "RtuOverTcp";
}

// Meters at units 3, 7 and 9 behind one gateway; the path to 9 is down.
class GatewayBehind : public ::testing::TestWithParam<Kind> {
protected:
    // The simulator answers for units 3, 7 and 9, with 9 marked unavailable; a returned port of 0
    // means the listener did not start.
    void SetUp() override
    {
        sim::Scenario scenario = StillScenario();
        scenario.gatewayUnits = { 3, 7, 9 };
        scenario.faults.unavailableUnits.set(9);
        gateway_ = std::make_unique<sim::Simulator>(std::move(scenario));
        port_ = GetParam() == Kind::ModbusTcp ? gateway_->startTcp() : gateway_->startRtuOverTcp();
        ASSERT_NE(port_, 0);
        ASSERT_TRUE(out_.isValid());
    }

    // The options that reach the meter at `unit`.
    QStringList reach(int unit) const
    {
        // Modbus TCP picks the meter by --unit; RTU over TCP picks it by --address, with --delay 0
        // to keep the run quick.
        const QString endpoint = QStringLiteral("127.0.0.1:%1").arg(port_);
        if (GetParam() == Kind::ModbusTcp)
            return { QStringLiteral("--tcp"), endpoint, QStringLiteral("--unit"), QString::number(unit) };
        return { QStringLiteral("--rtu-tcp"), endpoint, QStringLiteral("--address"), QString::number(unit),
            QStringLiteral("--delay"), QStringLiteral("0") };
    }

    // Built in SetUp, once the parameter chooses which listener to start.
    std::unique_ptr<sim::Simulator> gateway_;
    quint16 port_ = 0;
    QTemporaryDir out_;
};

// A direct read gives the reference report; the same archive read through the gateway with drops
// and bad CRCs must produce an identical file under the same name.
TEST_P(GatewayBehind, ArchiveReadThroughFaultsIsTheDirectConnectionsReportByteForByte)
{
    SimulatedMeter direct(Route::Tcp);
    ASSERT_TRUE(direct.isValid());
    QTemporaryDir directOut;
    const ReaderRun directRun
        = RunReader(Args({ "archive", "hourly", "--quiet", "--out" }) << directOut.path() << direct.connectionArgs());
    ASSERT_EQ(directRun.code, 0) << directRun.err.toStdString();

    // The meter at unit 3 holds what the meter reached directly holds.
    gateway_->faults().dropEvery = 7;
    gateway_->faults().corruptCrcEvery = 4; // RTU frames only
    const ReaderRun run
        = RunReader(Args({ "archive", "hourly", "--quiet", "--timeout", "300", "--out" }) << out_.path() << reach(3));
    ASSERT_EQ(run.code, 0) << run.err.toStdString();

    const QString name = ArchiveReportFileName(ArchiveKind::Hourly, gateway_->serialNumber(0));
    ASSERT_EQ(gateway_->serialNumber(0), direct.sim().serialNumber(0));
    const QByteArray report = FileBytes(QDir(out_.path()).filePath(name));
    EXPECT_FALSE(report.isEmpty());
    EXPECT_EQ(report, FileBytes(QDir(directOut.path()).filePath(name)));
    const sim::MeterStats stats = gateway_->stats(0);
    // More requests than replies shows faults struck and the reader asked again; the second meter
    // is expected to have seen none.
    EXPECT_GT(stats.requests, stats.replies) << "faults struck and were asked again";
    EXPECT_EQ(gateway_->stats(1).requests, 0u);
}

TEST_P(GatewayBehind, AConnectionClosedUnderAnExchangeEndsTheRunAtOnce)
{
    // Replies wait five seconds, so the stop lands while an exchange is in flight.
    gateway_->faults().replyDelayMs = 5000;
    bool closed = false;
    const ReaderRun run
        = RunReader(Args({ "current", "--timeout", "60000" }) << reach(7), QStringLiteral("C"), [&](QProcess&) {
              if (gateway_->totalStats().requests < 1) return false;
              gateway_->stop();
              closed = true;
              return true;
          });
    ASSERT_TRUE(closed);
    EXPECT_EQ(run.code, ToProcessCode(ExitCode::InstrumentFailed)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Соединение с прибором разорвано"))) << run.err.toStdString();
    // Well under the 60-second reply time-out, so the end came from the closed connection.
    EXPECT_LT(run.elapsedMs, 30000) << "not left to the reply time-out";
}

TEST_P(GatewayBehind, AMeterNobodyAnswersForFailsTheRun)
{
    // Over Modbus TCP the gateway says so itself; RTU frames to an address nobody holds meet silence.
    const ReaderRun run = RunReader(Args({ "current", "--timeout", "300" }) << reach(4));
    EXPECT_EQ(run.code, ToProcessCode(ExitCode::InstrumentFailed)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(GetParam() == Kind::ModbusTcp ? QStringLiteral("Шлюз: прибор не ответил (код 0x0B)!")
                                                               : QStringLiteral("Устройство не отвечает!")))
        << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Simulator, GatewayBehind, ::testing::Values(Kind::ModbusTcp, Kind::RtuOverTcp), KindName);

// Unit 9 is marked unavailable, and the gateway's 0x0A exception must be reported with its code.
TEST(GatewayPathDown, TheGatewaysExceptionIsToldInItsOwnWords)
{
    sim::Scenario scenario = StillScenario();
    scenario.gatewayUnits = { 3, 9 };
    scenario.faults.unavailableUnits.set(9);
    sim::Simulator gateway(scenario);
    const quint16 port = gateway.startTcp();
    ASSERT_NE(port, 0);
    const ReaderRun run
        = RunReader(Args({ "current", "--unit", "9", "--tcp" }) << QStringLiteral("127.0.0.1:%1").arg(port));
    EXPECT_EQ(run.code, ToProcessCode(ExitCode::InstrumentFailed));
    EXPECT_TRUE(run.err.contains(QStringLiteral("Шлюз: нет пути к прибору (код 0x0A)!"))) << run.err.toStdString();
}

// One simulator serves both framings on separate ports: north uses Modbus TCP at unit 3 and south
// uses RTU over TCP at address 7, and both serial numbers must appear in standard output.
TEST(GatewayTargetsRun, ReadsTwoMetersBehindOneGatewayOverBothFramings)
{
    sim::Scenario scenario = StillScenario();
    scenario.gatewayUnits = { 3, 7 };
    sim::Simulator gateway(scenario);
    const quint16 tcpPort = gateway.startTcp();
    const quint16 rtuPort = gateway.startRtuOverTcp();
    ASSERT_NE(tcpPort, 0);
    ASSERT_NE(rtuPort, 0);
    QTemporaryDir dir;
    const QString targets = dir.filePath(QStringLiteral("meters.csv"));
    ASSERT_TRUE(WriteFile(targets,
        QStringLiteral("north,tcp:127.0.0.1:%1@3\nsouth,rtu-tcp:127.0.0.1:%2,7\n").arg(tcpPort).arg(rtuPort).toUtf8()));
    const ReaderRun run = RunReader(Args({ "current", "--quiet", "--targets" })
        << targets << QStringLiteral("--out") << dir.path() << QStringLiteral("--timeout") << QStringLiteral("1000"));
    EXPECT_EQ(run.code, 0) << run.err.toStdString() << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QString::number(gateway.serialNumber(0)))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QString::number(gateway.serialNumber(1)))) << run.out.toStdString();
    EXPECT_GT(gateway.stats(0).requests, 0u);
    EXPECT_GT(gateway.stats(1).requests, 0u);
}

} // namespace
