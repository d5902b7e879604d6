// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveTestSupport.h"
#include "archive/ArchiveReader.h"
#include "common/Hex.h"

#include <QFile>
#include <QTemporaryDir>

#include "common/AwaitTask.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace archivetest;

namespace {

// A valid record reply for index 3 with its last byte removed, so only its length is wrong.
QByteArray ShortReply()
{
    QByteArray reply = RecordReply(Modbus::ReadHourlyRecord, 3, EntryAt(3));
    reply.chop(1);
    return reply;
}

// Index 3, then index 4, meet `fault` so many times before their good reply;
// an abort may be clicked while the exchange of one index is under way.
struct RetryCase {
    // Fields: the case's display name, the link kind, the fault injected, how many times indexes 3
    // and 4 meet it, the index whose exchange sets the abort flag (kNone for none), then the
    // expected end, record count and messages.
    const char* name;
    LinkKind link;
    Fault fault;
    int faultsAtThree;
    int faultsAtFour;
    int abortDuringIndex;
    ArchiveReadEnd end;
    int recordsRead;
    std::vector<const char*> messages;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const RetryCase& c, std::ostream* out)
{
    *out << c.name;
}

// Eight records, indexes 0 to 7, are requested in every case.
constexpr int kCount = 8;
constexpr int kNone = -1;

const Fault kNoAnswer { ExchangeError::NoAnswer, {} };
const Fault kCrcError { ExchangeError::CrcError, {} };
const Fault kNotConnected { ExchangeError::NotConnected, {} };
const Fault kTimeout { ExchangeError::Timeout, {} };
const Fault kWrongTransaction { ExchangeError::WrongTransactionId, {} };
const Fault kWrongUnit { ExchangeError::WrongUnitId, {} };
// These three carry no transport error: the reply bytes themselves must be rejected by the
// reading.
const Fault kDeviceFailure { ExchangeError::None, Raw("C6 04") };
const Fault kIllegalAddress { ExchangeError::None, Raw("C6 02") };
const Fault kShortReply { ExchangeError::None, ShortReply() };

class ArchiveRetryTest : public ::testing::TestWithParam<RetryCase> {
protected:
    // The indexes the reading must ask for, attempt by attempt.
    static std::vector<int> ExpectedRequests(const RetryCase& c)
    {
        std::vector<int> indexes;
        for (int index = 0; index < kCount; ++index) {
            // With four faults at index 3 and none at 4, the list is 0, 1, 2, 3 five times, 4, 5,
            // 6, 7.
            const int faults = index == 3 ? c.faultsAtThree : index == 4 ? c.faultsAtFour : 0;
            // An abort clicked during an exchange is seen before the next attempt.
            const int attempts = index == c.abortDuringIndex ? 1 : std::min(faults + 1, kArchiveAttemptsPerRecord);
            indexes.insert(indexes.end(), static_cast<std::size_t>(attempts), index);
            // Index 3 with five faults gives 0, 1, 2 and five requests for 3, then nothing more:
            // the reading ended there.
            if (faults >= kArchiveAttemptsPerRecord || index == c.abortDuringIndex) break;
        }
        return indexes;
    }
};

TEST_P(ArchiveRetryTest, AsksAgainUpToFiveTimesThenEndsWithTheLastFailuresMessages)
{
    const RetryCase& c = GetParam();
    ArchiveStore store;
    RecordingReadingReport report;
    ScriptedArchiveExchange exchange(c.link);
    // Each index gets its own fault count, so failures at index 3 do not use up attempts for index
    // 4.
    exchange.queueFaults(3, c.fault, c.faultsAtThree);
    exchange.queueFaults(4, c.fault, c.faultsAtFour);
    // The flag is raised from inside that index's exchange, so the reading only sees it once the
    // exchange returns.
    if (c.abortDuringIndex != kNone) exchange.duringExchangeOf(c.abortDuringIndex, [&report] { report.abort = true; });

    // The text "7" is the last index, kCount - 1, formed as the simulator test does with
    // QString::number(count - 1).
    const ArchiveReadRequest request { ArchiveKind::Hourly, kCount, QStringLiteral("7"), 0 };
    const ArchiveReadOutcome outcome = Await(ReadArchive(exchange, store, request, report));

    EXPECT_EQ(outcome.end, c.end);
    EXPECT_EQ(outcome.recordsRead, c.recordsRead);
    EXPECT_EQ(exchange.requestedIndexes(), ExpectedRequests(c));
    QStringList messages;
    for (const char* message : c.messages)
        messages << QString::fromUtf8(message);
    // Transport failures leave one message, only when giving up; refused and short replies log one
    // message per attempt, plus kReadError when the reading fails.
    EXPECT_EQ(report.messages, messages);

    // Each record read once, in its own slot.
    for (int index = 0; index < c.recordsRead; ++index)
        EXPECT_EQ(*store.at(index), RecordAt(index)) << index;
    // The slot after the last record read still holds a default record, so a failed or aborted
    // index writes nothing.
    EXPECT_EQ(*store.at(c.recordsRead), ArchiveRecord {});

    const QStringList statuses = report.statuses;
    // On failure the last message comes just before the error status, and the finished status
    // follows it.
    if (c.end == ArchiveReadEnd::Failed) {
        const qsizetype error = report.events.indexOf("status: Ошибка чтения архива");
        ASSERT_GE(error, 1);
        EXPECT_EQ(report.events[error - 1], "message: " + messages.last());
        EXPECT_EQ(report.events[error + 1], "status: Чтение архива закончено");
    } else {
        EXPECT_FALSE(statuses.contains("Ошибка чтения архива"));
    }

    // The records read before the end are one unbroken run from the start.
    EXPECT_EQ(outcome.startIndex, 0);
    // Every ending, abort and failure included, reports the finished status last.
    EXPECT_EQ(statuses.last(), "Чтение архива закончено");
}

const char* const kReadError = "Ошибка чтения архива!";

// Aborts at index 3: with no fault its exchange completes, giving 4 records; with faults the
// failed attempt is not repeated, giving 3.
INSTANTIATE_TEST_SUITE_P(BothInterfaces, ArchiveRetryTest,
    ::testing::Values(RetryCase { "SerialFourNoAnswersThenSuccess", LinkKind::Serial, kNoAnswer, 4, 4, kNone,
                          ArchiveReadEnd::Completed, 8, {} },
        RetryCase { "SerialFourCrcErrorsThenSuccess", LinkKind::Serial, kCrcError, 4, 4, kNone,
            ArchiveReadEnd::Completed, 8, {} },
        RetryCase { "SerialFourExceptionRepliesThenSuccess", LinkKind::Serial, kDeviceFailure, 4, 0, kNone,
            ArchiveReadEnd::Completed, 8,
            { "Ошибка устройства!", "Ошибка устройства!", "Ошибка устройства!", "Ошибка устройства!" } },
        RetryCase { "SerialFifthNoAnswerEnds", LinkKind::Serial, kNoAnswer, 5, 0, kNone, ArchiveReadEnd::Failed, 3,
            { "Устройство не отвечает!" } },
        RetryCase { "SerialFifthCrcErrorEnds", LinkKind::Serial, kCrcError, 5, 0, kNone, ArchiveReadEnd::Failed, 3,
            { "Ошибка CRC!" } },
        RetryCase { "SerialPortNotOpenCountsAsNoAnswer", LinkKind::Serial, kNotConnected, 5, 0, kNone,
            ArchiveReadEnd::Failed, 3, { "Устройство не отвечает!" } },
        RetryCase { "SerialFifthRefusedReplyEnds", LinkKind::Serial, kIllegalAddress, 5, 0, kNone,
            ArchiveReadEnd::Failed, 3,
            { "Недопустимый адрес данных!", "Недопустимый адрес данных!", "Недопустимый адрес данных!",
                "Недопустимый адрес данных!", "Недопустимый адрес данных!", kReadError } },
        RetryCase { "SerialFailuresOnTwoRecordsAreCountedApart", LinkKind::Serial, kNoAnswer, 4, 5, kNone,
            ArchiveReadEnd::Failed, 4, { "Устройство не отвечает!" } },
        RetryCase { "SerialAbortDuringAnExchangeLetsItFinish", LinkKind::Serial, kNoAnswer, 0, 0, 3,
            ArchiveReadEnd::Aborted, 4, {} },
        RetryCase { "SerialAbortDuringAFailedExchangeAsksNoMore", LinkKind::Serial, kNoAnswer, 2, 0, 3,
            ArchiveReadEnd::Aborted, 3, {} },
        RetryCase {
            "TcpFourTimeoutsThenSuccess", LinkKind::Tcp, kTimeout, 4, 4, kNone, ArchiveReadEnd::Completed, 8, {} },
        RetryCase { "TcpFourBadHeadersThenSuccess", LinkKind::Tcp, kWrongTransaction, 4, 4, kNone,
            ArchiveReadEnd::Completed, 8, {} },
        RetryCase { "TcpFifthTimeoutEnds", LinkKind::Tcp, kTimeout, 5, 0, kNone, ArchiveReadEnd::Failed, 3,
            { "Устройство не отвечает!" } },
        RetryCase { "TcpFifthBadHeaderEnds", LinkKind::Tcp, kWrongUnit, 5, 0, kNone, ArchiveReadEnd::Failed, 3,
            { "Неправильный идентификатор устройства!" } },
        RetryCase { "TcpFifthShortReplyEnds", LinkKind::Tcp, kShortReply, 5, 0, kNone, ArchiveReadEnd::Failed, 3,
            { "Неправильная длина ответа!", "Неправильная длина ответа!", "Неправильная длина ответа!",
                "Неправильная длина ответа!", "Неправильная длина ответа!", kReadError } },
        RetryCase { "TcpFailuresOnTwoRecordsAreCountedApart", LinkKind::Tcp, kTimeout, 4, 5, kNone,
            ArchiveReadEnd::Failed, 4, { "Устройство не отвечает!" } },
        RetryCase {
            "TcpAbortDuringAnExchangeLetsItFinish", LinkKind::Tcp, kTimeout, 0, 0, 3, ArchiveReadEnd::Aborted, 4, {} }),
    [](const ::testing::TestParamInfo<RetryCase>& info) { return std::string(info.param.name); });

} // namespace
