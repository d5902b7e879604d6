// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveTestSupport.h"
#include "app/SerialPortSetup.h"
#include "archive/ArchiveReader.h"
#include "common/AwaitTask.h"
#include "link/LinkSession.h"
#include "link/RtuFrame.h"
#include "sim/BuiltInInstrument.h"
#include "sim/Simulator.h"

#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Archive readings over real link sessions against the simulated instrument:
// many at once in one thread, and the serial line's exception replies.

using namespace archivetest;

namespace {

sim::Scenario SteadyScenario(int hourlyRecords)
{
    sim::Scenario scenario = sim::BuiltInScenario();
    scenario.instrument.liveData = false;
    scenario.instrument.clockRunning = false;
    auto& hourly = scenario.instrument.archive(sim::ArchiveKind::Hourly);
    hourly.clear();
    for (int index = 0; index < hourlyRecords; ++index)
        hourly.push_back(EntryAt(index).encode());
    return scenario;
}

// One meter's turn: connect, read the whole hourly archive, say how many records came out right.
Task<int> ReadEveryRecord(LinkSession& session, quint16 port, int count)
{
    session.connectTcp(QStringLiteral("127.0.0.1"), port);
    if (co_await session.connection()) co_return -1;
    ArchiveStore store;
    RecordingReadingReport report;
    const ArchiveReadRequest request { ArchiveKind::Hourly, count, QString::number(count - 1), 0 };
    const ArchiveReadOutcome outcome = co_await ReadArchive(session, store, request, report);
    session.closeTcp();
    if (outcome.end != ArchiveReadEnd::Completed) co_return -1;
    int right = 0;
    for (int index = 0; index < count; ++index)
        if (store.at(index) && *store.at(index) == RecordAt(index)) ++right;
    co_return right;
}

// Fifty sessions in one thread, each waiting on its own replies: the event
// loop serves them all at once, and no reply lands in another session.
TEST(ConcurrentSessions, FiftySessionsReadTheirArchivesAtOnceInOneThread)
{
    constexpr int kSessions = 50;
    constexpr int kRecords = 20;
    constexpr int kReplyDelayMs = 20;
    sim::Simulator simulator(SteadyScenario(kRecords));
    simulator.faults().replyDelayMs = kReplyDelayMs;
    const quint16 port = simulator.startTcp();
    ASSERT_NE(port, 0);

    std::vector<std::unique_ptr<LinkSession>> sessions;
    std::vector<int> right(kSessions, -2);
    int ended = 0;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < kSessions; ++i) {
        sessions.push_back(std::make_unique<LinkSession>());
        Start(ReadEveryRecord(*sessions.back(), port, kRecords), [&, i](int count) {
            right[static_cast<std::size_t>(i)] = count;
            ++ended;
        });
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended == kSessions; }, 60000));
    EXPECT_EQ(right, std::vector<int>(kSessions, kRecords));
    // One after another they would take 50 x 20 x 20 ms = 20 s.
    EXPECT_LT(timer.elapsed(), kSessions * kRecords * kReplyDelayMs / 4);
}

// The instrument refuses a record by exception: each refusal is five bytes and
// ends when they are in, so five of them cost no interval time-outs.
TEST(SerialArchiveReading, ARecordRefusedFiveTimesCostsNoIntervalTimeouts)
{
    sim::Simulator simulator(SteadyScenario(5));
    simulator.faults().exceptionFunction = Modbus::ReadHourlyRecord;
    simulator.faults().exceptionCode = 4;
    const QString path = simulator.startRtuOnPty(1, false);
    ASSERT_FALSE(path.isEmpty());
    LinkSession session; // the real time-outs: a one-second interval
    ASSERT_EQ(OpenSerialPort(session, path), std::nullopt);
    session.setSerialAddress(1);

    ArchiveStore store;
    RecordingReadingReport report;
    const ArchiveReadRequest request { ArchiveKind::Hourly, 5, QStringLiteral("4"), 0 };
    QElapsedTimer timer;
    timer.start();
    const ArchiveReadOutcome outcome = Await(ReadArchive(session, store, request, report));
    EXPECT_LT(timer.elapsed(), 1000);
    EXPECT_EQ(outcome.end, ArchiveReadEnd::Failed);
    EXPECT_EQ(report.messages.count("Ошибка устройства!"), kArchiveAttemptsPerRecord);
    EXPECT_EQ(report.messages.last(), "Ошибка чтения архива!");
}

} // namespace
