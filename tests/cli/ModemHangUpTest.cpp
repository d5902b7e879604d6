// SPDX-License-Identifier: GPL-3.0-or-later
// Every way a modem call of mirat-read can end, and what the simulated modem
// heard: whatever ended it, a modem that dialled is left on hook. A dial still
// under way is stopped by a character first, a call on line is left by the
// escape, and "ATH" ends them all.
#include "cli/CliTestSupport.h"
#include "cli/SimulatedMeter.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using namespace clitest;

struct DialCase {
    const char* name;
    const char* dialAnswer; // empty: the modem dials until stopped
    int answerAfterMs; // how long the modem dials before it answers
    int stopSignal; // sent to mirat-read once the modem dials; 0: none
    int code;
    QList<QByteArray> heard;
};

void PrintTo(const DialCase& c, std::ostream* out)
{
    *out << c.name;
}

const DialCase kHangUpCases[] = {
    { "ConnectedReadAndHungUp", "CONNECT 9600", 0, 0, 0, { "ATD5551234", "+++", "ATH" } },
    { "NoCarrier", "NO CARRIER", 0, 0, 3, { "ATD5551234", "ATH" } },
    { "Busy", "BUSY", 0, 0, 3, { "ATD5551234", "ATH" } },
    { "NoDialtone", "NO DIALTONE", 0, 0, 3, { "ATD5551234", "ATH" } },
    // A word the reader does not know says nothing of the dial's end: it is stopped all the same.
    { "NoAnswer", "NO ANSWER", 0, 0, 3, { "ATD5551234", "ATH" } },
    { "DialTimeOut", "", 0, 0, 3, { "ATD5551234", "stop", "ATH" } },
    // The modem would connect after the reader gave up: it is stopped before it can hold the line.
    { "ConnectAfterTheDialTimeOut", "CONNECT 9600", 1500, 0, 3, { "ATD5551234", "stop", "ATH" } },
    { "CtrlCWhileDialling", "", 0, SIGINT, 130, { "ATD5551234", "stop", "ATH" } },
    { "SigtermWhileDialling", "", 0, SIGTERM, 130, { "ATD5551234", "stop", "ATH" } },
};

class ModemHangUp : public ::testing::TestWithParam<DialCase> { };

TEST_P(ModemHangUp, LeavesTheModemOnHook)
{
    const DialCase& c = GetParam();
    sim::Scenario scenario = StillScenario();
    scenario.modem.dialAnswer = QString::fromLatin1(c.dialAnswer);
    scenario.modem.dialAnswerAfterMs = c.answerAfterMs;
    SimulatedMeter meter(Route::PtyThroughModem, scenario);
    ASSERT_TRUE(meter.isValid());
    sim::Simulator& simulator = meter.sim();

    std::function<bool(QProcess&)> whileRunning;
    if (c.stopSignal != 0) {
        whileRunning = [&](QProcess& process) {
            if (!simulator.modemHeard().contains("ATD5551234")) return false;
            return ::kill(pid_t(process.processId()), c.stopSignal) == 0;
        };
    }
    // The time-out ends the dials that never answer; a connected dial's answer takes the line's interval to end.
    const char* dialTimeout = QByteArray(c.dialAnswer).startsWith("CONNECT") && c.answerAfterMs == 0 ? "5000" : "400";
    const ReaderRun run = RunReader(Args({ "current", "--dial-timeout", dialTimeout }) << meter.connectionArgs(),
        QStringLiteral("C"), whileRunning);
    EXPECT_EQ(run.code, c.code) << run.err.toStdString();

    // The reader hangs up before it ends; the modem's last answer may still be on its way.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !simulator.modemOffHook(); }, 1000));
    EXPECT_EQ(simulator.modemHeard(), c.heard) << simulator.modemHeard().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Reader, ModemHangUp, ::testing::ValuesIn(kHangUpCases),
    [](const ::testing::TestParamInfo<DialCase>& info) { return std::string(info.param.name); });

} // namespace
