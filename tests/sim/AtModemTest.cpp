// SPDX-License-Identifier: GPL-3.0-or-later
#include "SimTestSupport.h"

#include "sim/Simulator.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace simtest;

namespace {

// The current-data request. Its reply is kCurrentDataFrameSize bytes and passes the CRC check.
const QByteArray kCurrentDataRequest = Hex("01 04 10 00 00 2D 34 D7");
constexpr int kCurrentDataFrameSize = 95;
// The guard time the fixture sets on the modem. escape() waits longer than this in silence before
// sending "+++".
constexpr int kGuardMs = 100;
const QByteArray kOk = "\r\nOK\r\n";

class SimModem : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The guard time is set through modemSettings() before the line is started.
        simulator.modemSettings().guardTimeMs = kGuardMs;
        const QString path = simulator.startRtuOnPty(1, true);
        ASSERT_FALSE(path.isEmpty()) << simulator.errorString().toStdString();
        line = std::make_unique<PtyClient>(path);
        ASSERT_TRUE(line->isOpen());
    }

    // Reads as the program's dialer does: an answer is complete when it ends with CR LF and has 3 bytes or more.
    QByteArray answer()
    {
        QByteArray bytes;
        (void)QTest::qWaitFor(
            [&] {
                // Bytes are gathered across polls until the answer looks complete. qWaitFor's
                // result is ignored, so on a timeout whatever came so far is returned, and the
                // caller's comparison fails.
                bytes += line->read(0, 0);
                return bytes.size() >= 3 && bytes.endsWith("\r\n");
            },
            kReplyTimeoutMs);
        return bytes;
    }

    void dialAndConnect()
    {
        line->write("ATD123\r");
        // With echo on, the modem first returns the command line with its CR, then CONNECT framed
        // by CR LF.
        ASSERT_EQ(answer(), QByteArray("ATD123\r\r\nCONNECT 9600\r\n"));
    }

    QByteArray escape()
    {
        line->readFor(kGuardMs + 30); // silence before
        line->write("+++");
        // OK comes only after a guard time of silence follows "+++", so the wait is the guard time
        // plus the reply timeout.
        return line->read(kOk.size(), kGuardMs + kReplyTimeoutMs);
    }

    sim::Simulator simulator { StillScenario() };
    std::unique_ptr<PtyClient> line;
};

TEST_F(SimModem, DialConnectsThenPassesRequestsToTheInstrument)
{
    line->write(kCurrentDataRequest);
    // Before a dial, the request goes to command mode and reaches no instrument.
    EXPECT_TRUE(line->readFor(kQuietMs).isEmpty()) << "offline, the instrument hears nothing";
    dialAndConnect();
    line->write(kCurrentDataRequest);
    const QByteArray reply = line->read(kCurrentDataFrameSize);
    EXPECT_EQ(reply.size(), kCurrentDataFrameSize);
    EXPECT_TRUE(CrcIsRight(reply));
}

TEST_F(SimModem, EscapeAfterSilenceAnswersOkAndHangUpAnswersOk)
{
    dialAndConnect();
    EXPECT_EQ(escape(), kOk);
    line->write(kCurrentDataRequest);
    EXPECT_TRUE(line->readFor(kQuietMs).isEmpty()) << "in command mode again";
    line->write("ATH\r");
    EXPECT_EQ(line->read(kOk.size()), kOk);
    line->write("ATO\r");
    // After ATH there is no connection, so ATO gets NO CARRIER.
    EXPECT_EQ(answer(), QByteArray("\r\nNO CARRIER\r\n")) << "hung up: nothing to return to";
}

TEST_F(SimModem, OnLineAgainAfterEscapeWithoutHangUp)
{
    dialAndConnect();
    ASSERT_EQ(escape(), kOk);
    line->write("ATO\r");
    EXPECT_EQ(answer(), QByteArray("\r\nCONNECT 9600\r\n"));
    line->write(kCurrentDataRequest);
    EXPECT_EQ(line->read(kCurrentDataFrameSize).size(), kCurrentDataFrameSize);
}

TEST_F(SimModem, PlusSignsWithinDataAreNoEscape)
{
    dialAndConnect();
    // "+++" sent in the same write as data has no silence before it, so it is no escape.
    line->write(kCurrentDataRequest + "+++");
    EXPECT_EQ(line->read(kCurrentDataFrameSize).size(), kCurrentDataFrameSize);
    EXPECT_FALSE(line->readFor(kGuardMs + kQuietMs).contains("OK"));
    line->write(kCurrentDataRequest);
    EXPECT_EQ(line->read(kCurrentDataFrameSize).size(), kCurrentDataFrameSize) << "still on line";
}

TEST_F(SimModem, EscapeFollowedTooSoonByDataIsData)
{
    dialAndConnect();
    line->readFor(kGuardMs + 30);
    line->write("+++");
    // The silence comes before "+++", but data follows it within the guard time. This cancels the
    // escape, and the modem stays on line.
    line->write(kCurrentDataRequest);
    const QByteArray after = line->readFor(kGuardMs + kQuietMs);
    EXPECT_FALSE(after.contains("OK"));
    line->write(kCurrentDataRequest);
    EXPECT_EQ(line->read(kCurrentDataFrameSize).size(), kCurrentDataFrameSize) << "still on line";
}

struct DialAnswer {
    const char* configured;
    const char* heard;
};

// Takes the modem fixture's SetUp and adds a dial answer as the parameter.
class SimModemDialAnswer : public SimModem, public ::testing::WithParamInterface<DialAnswer> { };

TEST_P(SimModemDialAnswer, IsEchoAndAnswerAndLeavesTheModemOffline)
{
    // The answer is set after SetUp started the line. The modem hears the echo and then the
    // configured answer, and afterwards it stays offline.
    simulator.modemSettings().dialAnswer = QLatin1String(GetParam().configured);
    line->write("ATD5551234\r");
    EXPECT_EQ(answer(), QByteArray(GetParam().heard));
    line->write(kCurrentDataRequest);
    EXPECT_TRUE(line->readFor(kQuietMs).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Answers, SimModemDialAnswer,
    ::testing::Values(DialAnswer { "NO CARRIER", "ATD5551234\r\r\nNO CARRIER\r\n" },
        DialAnswer { "BUSY", "ATD5551234\r\r\nBUSY\r\n" },
        DialAnswer { "NO DIALTONE", "ATD5551234\r\r\nNO DIALTONE\r\n" },
        DialAnswer { "ERROR", "ATD5551234\r\r\nERROR\r\n" }),
    [](const ::testing::TestParamInfo<DialAnswer>& info) {
        std::string name = info.param.configured;
        // Test names may not hold spaces, so "NO CARRIER" becomes "NO_CARRIER".
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_F(SimModem, SilentModemOnlyEchoes)
{
    simulator.modemSettings().dialAnswer.clear();
    line->write("ATD123\r");
    // Only "ATD123\r" comes back, with no CR LF, so answer() would not end. readFor takes what the
    // quiet time brings.
    EXPECT_EQ(line->readFor(kQuietMs), QByteArray("ATD123\r"));
}

TEST_F(SimModem, WithoutEchoOnlyTheAnswerComes)
{
    simulator.modemSettings().echoDialCommand = false;
    line->write("ATD123\r");
    EXPECT_EQ(answer(), QByteArray("\r\nCONNECT 9600\r\n"));
}

TEST_F(SimModem, DialCommandInPieces)
{
    // The command comes in three writes with 20 ms pauses. The modem keeps collecting it until the
    // CR.
    line->write("AT");
    line->readFor(20);
    line->write("D12");
    line->readFor(20);
    line->write("3\r");
    EXPECT_EQ(answer(), QByteArray("ATD123\r\r\nCONNECT 9600\r\n"));
}

} // namespace
