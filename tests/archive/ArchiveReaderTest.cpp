// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/ArchiveReader.h"
#include "ArchiveTestSupport.h"
#include "common/AwaitTask.h"
#include "common/Hex.h"
#include "instrument/OperatorTexts.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <numeric>

using namespace archivetest;

namespace {

// Gives the ascending indexes first to last, both included. For example, IndexRange(475, 499)
// holds 25 indexes.
std::vector<int> IndexRange(int first, int last)
{
    std::vector<int> indexes(static_cast<std::size_t>(last - first + 1));
    std::iota(indexes.begin(), indexes.end(), first);
    return indexes;
}

// The fixture's store and report outlive each read call, so holds() and the report checks see what
// ReadArchive left in them.
class ArchiveReaderTest : public ::testing::Test {
protected:
    // Builds a request from the archive length, the operator's typed text and the kind (hourly by
    // default), with its last field zero.
    ArchiveReadRequest request(int count, const char* typed, ArchiveKind kind = ArchiveKind::Hourly) const
    {
        return { kind, count, QString::fromUtf8(typed), 0 };
    }
    // This overload takes its own report, so the loops below can give each iteration a fresh one
    // while the fixture's report stays untouched.
    ArchiveReadOutcome read(Exchange& exchange, const ArchiveReadRequest& request, ArchiveReadingReport& to)
    {
        return Await(ReadArchive(exchange, store, request, to));
    }
    ArchiveReadOutcome read(Exchange& exchange, const ArchiveReadRequest& request)
    {
        return read(exchange, request, report);
    }
    // Whether the store holds the scripted instrument's records first .. last.
    bool holds(int first, int last) const
    {
        for (int index = first; index <= last; ++index)
            if (!store.at(index) || *store.at(index) != RecordAt(index)) return false;
        return true;
    }

    ArchiveStore store;
    RecordingReadingReport report;
};

TEST(ArchiveStartIndex, ReadsTheNewestRecordsAndNothingForANegativeNumber)
{
    // The start index is count - 1 - typed. For example, 500 and 24 give 475, and 0 gives 499, the
    // newest record. A typed value of -1 gives 500, one past the end, so nothing is read. Typed
    // values of count - 1 or more clamp to 0, INT32_MIN gives INT32_MAX without overflowing, and
    // an empty archive gives 0.
    EXPECT_EQ(ArchiveStartIndex(500, 499), 0);
    EXPECT_EQ(ArchiveStartIndex(500, 498), 1);
    EXPECT_EQ(ArchiveStartIndex(500, 24), 475);
    EXPECT_EQ(ArchiveStartIndex(500, 0), 499);
    EXPECT_EQ(ArchiveStartIndex(500, -1), 500);
    EXPECT_EQ(ArchiveStartIndex(500, INT32_MIN), INT32_MAX);
    EXPECT_EQ(ArchiveStartIndex(500, INT32_MAX), 0);
    EXPECT_EQ(ArchiveStartIndex(2, 0), 1);
    EXPECT_EQ(ArchiveStartIndex(1, 0), 0);
    EXPECT_EQ(ArchiveStartIndex(0, 0), 0);
    EXPECT_EQ(ArchiveStartIndex(0, -1), 0);
}

TEST_F(ArchiveReaderTest, DefaultNumberReadsTheWholeArchive)
{
    ScriptedArchiveExchange exchange(LinkKind::Serial);
    // 499 typed for 500 records starts at 0, and the whole archive is requested in ascending
    // order.
    const ArchiveReadOutcome outcome = read(exchange, request(500, "499"));
    EXPECT_EQ(outcome.end, ArchiveReadEnd::Completed);
    EXPECT_EQ(outcome.startIndex, 0);
    EXPECT_EQ(outcome.recordsRead, 500);
    EXPECT_EQ(exchange.requestedIndexes(), IndexRange(0, 499));
    EXPECT_TRUE(holds(0, 499));
    EXPECT_EQ(report.statuses.last(), "Чтение архива закончено");
    EXPECT_TRUE(report.messages.isEmpty());
}

TEST_F(ArchiveReaderTest, TwentyFourReadsTheNewestTwentyFiveRecords)
{
    ScriptedArchiveExchange exchange(LinkKind::Tcp);
    // 500 - 1 - 24 = 475, so indexes 475 to 499 are read, 25 records.
    const ArchiveReadOutcome outcome = read(exchange, request(500, "24"));
    EXPECT_EQ(outcome.startIndex, 475);
    EXPECT_EQ(outcome.recordsRead, 25);
    EXPECT_EQ(exchange.requestedIndexes(), IndexRange(475, 499));
    EXPECT_TRUE(holds(475, 499));
}

TEST_F(ArchiveReaderTest, ZeroReadsOnlyTheNewestRecord)
{
    ScriptedArchiveExchange exchange(LinkKind::Serial);
    const ArchiveReadOutcome outcome = read(exchange, request(500, "0"));
    EXPECT_EQ(exchange.requestedIndexes(), std::vector<int> { 499 });
    EXPECT_EQ(outcome.recordsRead, 1);
    EXPECT_EQ(*store.at(499), RecordAt(499));
    EXPECT_EQ(report.statuses.last(), "Чтение архива закончено");
    EXPECT_TRUE(report.messages.isEmpty());
}

TEST_F(ArchiveReaderTest, NegativeNumberReadsNothing)
{
    // Every negative entry, including INT32_MIN, starts at or past the count. The reading still
    // reports started, the final status and ended, but sends no request.
    for (const char* typed : { "-1", "-500", "-2147483648" }) {
        ScriptedArchiveExchange exchange(LinkKind::Serial);
        RecordingReadingReport quiet;
        const ArchiveReadOutcome outcome = read(exchange, request(500, typed), quiet);
        EXPECT_GE(outcome.startIndex, 500) << typed;
        EXPECT_TRUE(exchange.requests.empty()) << typed;
        EXPECT_EQ(outcome.recordsRead, 0) << typed;
        EXPECT_EQ(quiet.events, (QStringList { "started", "status: Чтение архива закончено", "ended" })) << typed;
    }
}

TEST_F(ArchiveReaderTest, NumberAtOrAboveTheCountStartsAtZero)
{
    // The last entry has surrounding blanks and a hex prefix and is still accepted as a number. It
    // and every value at or above count - 1 start at index 0.
    for (const char* typed : { "9", "10", "2147483647", " 0x7FFFFFFF " }) {
        ScriptedArchiveExchange exchange(LinkKind::Tcp);
        RecordingReadingReport quiet;
        EXPECT_EQ(read(exchange, request(10, typed), quiet).startIndex, 0) << typed;
        EXPECT_EQ(exchange.requestedIndexes(), IndexRange(0, 9)) << typed;
    }
}

TEST_F(ArchiveReaderTest, TextThatIsNoIntegerShowsTheEntryMessageAndDoesNothingElse)
{
    // Empty text, letters, a trailing letter, a fraction and a value beyond 32 bits are all
    // refused. The only event is the entry message, with no started event and no request.
    for (const char* typed : { "", "abc", "12a", "1.5", "99999999999" }) {
        ScriptedArchiveExchange exchange(LinkKind::Serial);
        RecordingReadingReport refused;
        const ArchiveReadOutcome outcome = read(exchange, request(500, typed), refused);
        EXPECT_EQ(outcome.end, ArchiveReadEnd::NotANumber) << typed;
        EXPECT_EQ(refused.events, QStringList { "message: Ошибка ввода числа записей!" }) << typed;
        EXPECT_TRUE(exchange.requests.empty()) << typed;
    }
}

TEST_F(ArchiveReaderTest, RequestsCarryTheKindsFunctionAndTheIndexHighByteFirst)
{
    struct Case {
        ArchiveKind kind;
        int count;
        const char* typed;
        std::vector<const char*> requests;
    };
    // Each request is three bytes: the kind's function code, then the start index high byte first.
    // With 302 records and 2 typed, the start is 299 = 0x012B, giving 01 2B. The monthly case
    // starts at 65533 = 0xFFFD.
    const Case cases[] = {
        { ArchiveKind::Hourly, 302, "2", { "46 01 2B", "46 01 2C", "46 01 2D" } },
        { ArchiveKind::Daily, 3, "2", { "47 00 00", "47 00 01", "47 00 02" } },
        { ArchiveKind::Monthly, 65535, "1", { "48 FF FD", "48 FF FE" } },
    };
    for (const Case& c : cases) {
        ScriptedArchiveExchange exchange(LinkKind::Serial);
        RecordingReadingReport quiet;
        read(exchange, request(c.count, c.typed, c.kind), quiet);
        ASSERT_EQ(exchange.requests.size(), c.requests.size());
        for (std::size_t i = 0; i < c.requests.size(); ++i) {
            EXPECT_EQ(HexOf(exchange.requests[i]), c.requests[i]);
            // Each exchange is told to expect the same reply length.
            EXPECT_EQ(exchange.expectedLengths[i], 43);
        }
    }
}

TEST_F(ArchiveReaderTest, ShowsTheIndexAndTheLastIndexWhileReading)
{
    ScriptedArchiveExchange exchange(LinkKind::Serial);
    // Without retries there is one status per record, so statuses[499] belongs to the last index
    // and statuses[500] is the final status.
    read(exchange, request(500, "499"), report);
    const QStringList statuses = report.statuses;
    EXPECT_EQ(statuses.first(), "Идет чтение архива: 0:499");
    EXPECT_TRUE(statuses.contains("Идет чтение архива: 5:499"));
    EXPECT_EQ(statuses[499], "Идет чтение архива: 499:499");
    EXPECT_EQ(statuses[500], "Чтение архива закончено");
}

TEST_F(ArchiveReaderTest, ReportsProgressAsRecordsReadOfRecordsWanted)
{
    ScriptedArchiveExchange exchange(LinkKind::Tcp);
    // Count 10 with 3 typed starts at 6, so 4 records are wanted. Index 7 times out twice before
    // it succeeds, which gives the requests 6, 7, 7, 7, 8, 9.
    exchange.queueFaults(7, { ExchangeError::Timeout, {} }, 2);
    read(exchange, request(10, "3"), report);
    EXPECT_EQ(exchange.requestedIndexes(), (std::vector<int> { 6, 7, 7, 7, 8, 9 }));
    // Progress starts at 0 before any read and rises once per stored record, not per attempt, so
    // the retries add no step.
    const std::vector<std::pair<int, int>> expected { { 0, 4 }, { 1, 4 }, { 2, 4 }, { 3, 4 }, { 4, 4 } };
    EXPECT_EQ(report.progressSteps, expected);
    EXPECT_EQ(report.events.first(), "started");
}

TEST_F(ArchiveReaderTest, EndsWithTheControlsBackAndWritesNoFile)
{
    ScriptedArchiveExchange exchange(LinkKind::Serial);
    read(exchange, request(3, "2"));
    // The last two events are the final status and then ended.
    const QStringList tail = report.events.mid(report.events.size() - 2);
    EXPECT_EQ(tail, (QStringList { "status: Чтение архива закончено", "ended" }));
}

TEST_F(ArchiveReaderTest, PausesTheDelayBeforeEveryRequestWhereTheInterfaceCallsForIt)
{
    ScriptedArchiveExchange serial(LinkKind::Serial);
    // Index 1 fails twice, so 4 records take 6 requests. A serial link pauses 25 ms before each of
    // them, retries included.
    serial.queueFaults(1, { ExchangeError::NoAnswer, {} }, 2);
    ArchiveReadRequest paced = request(4, "3");
    paced.delayMs = 25;
    read(serial, paced);
    EXPECT_EQ(serial.requests.size(), 6u);
    EXPECT_EQ(serial.pauses, std::vector<int>(6, 25));

    ScriptedArchiveExchange tcp(LinkKind::Tcp);
    // The same request over TCP makes no pause.
    read(tcp, paced);
    EXPECT_EQ(tcp.requests.size(), 4u);
    EXPECT_TRUE(tcp.pauses.empty());

    ScriptedArchiveExchange undelayed(LinkKind::Serial);
    // A zero delay makes no pause even on a serial link.
    read(undelayed, request(4, "3"));
    EXPECT_TRUE(undelayed.pauses.empty());
}

TEST_F(ArchiveReaderTest, AnAbortDuringThePauseStopsBeforeTheRequest)
{
    ScriptedArchiveExchange exchange(LinkKind::Serial);
    ArchiveReadRequest paced = request(10, "9");
    paced.delayMs = 5;
    // When the third pause is under way, indexes 0 and 1 have already been read. Raising the abort
    // there stops the reading before index 2 is requested, and both earlier records stay stored.
    exchange.onPause = [&] {
        if (exchange.pauses.size() == 3) report.abort = true;
    };
    const ArchiveReadOutcome outcome = read(exchange, paced);
    EXPECT_EQ(outcome.end, ArchiveReadEnd::Aborted);
    EXPECT_EQ(exchange.requestedIndexes(), IndexRange(0, 1));
    EXPECT_EQ(outcome.recordsRead, 2);
    EXPECT_TRUE(holds(0, 1));
}

TEST_F(ArchiveReaderTest, EventsRunDuringThePauseSoAClickThereCounts)
{
    ScriptedArchiveExchange exchange(LinkKind::Serial);
    // realPauses lets the pause run the event loop, so the zero-delay timer posted below fires
    // during the first pause. The reading then aborts with one pause and no request.
    exchange.realPauses = true;
    ArchiveReadRequest paced = request(100, "99");
    paced.delayMs = 20;
    // Posted before the reading; the event loop delivers it while the first pause waits.
    QObject context;
    QTimer::singleShot(0, &context, [this] { report.abort = true; });
    const ArchiveReadOutcome outcome = read(exchange, paced);
    EXPECT_EQ(outcome.end, ArchiveReadEnd::Aborted);
    EXPECT_TRUE(exchange.requests.empty());
    EXPECT_EQ(exchange.pauses, std::vector<int> { 20 });
}

TEST_F(ArchiveReaderTest, ACutShortPauseEndsTheReadingQuietly)
{
    ScriptedArchiveExchange exchange(LinkKind::Serial);
    ArchiveReadRequest paced = request(10, "9");
    paced.delayMs = 5;
    // pauseCompletes stays true for the first three pauses and turns false at the fourth. Indexes
    // 0 to 2 are read, and the reading then ends as Interrupted without any message.
    exchange.onPause = [&] { exchange.pauseCompletes = exchange.pauses.size() < 4; };
    const ArchiveReadOutcome outcome = read(exchange, paced);
    EXPECT_EQ(outcome.end, ArchiveReadEnd::Interrupted);
    EXPECT_EQ(exchange.requestedIndexes(), IndexRange(0, 2));
    EXPECT_TRUE(report.messages.isEmpty());
    EXPECT_EQ(outcome.recordsRead, 3);
    EXPECT_TRUE(holds(0, 2));
}

TEST_F(ArchiveReaderTest, ALostLineEndsAtOnceWithoutMessageOrFurtherAttempts)
{
    for (ExchangeError lost : { ExchangeError::Interrupted, ExchangeError::LineLost }) {
        for (LinkKind link : { LinkKind::Serial, LinkKind::Tcp }) {
            ScriptedArchiveExchange exchange(link);
            // A lost line at index 4 ends the reading after that one request, for both errors and
            // both links. It shows no message and no error status, reports ended once, and leaves
            // records 0 to 3 stored.
            exchange.queueFaults(4, { lost, {} }, 1);
            RecordingReadingReport quiet;
            const ArchiveReadOutcome outcome = read(exchange, request(10, "9"), quiet);
            EXPECT_EQ(outcome.end, ArchiveReadEnd::Interrupted);
            EXPECT_EQ(exchange.requestedIndexes(), IndexRange(0, 4));
            EXPECT_TRUE(quiet.messages.isEmpty());
            EXPECT_FALSE(quiet.statuses.contains("Ошибка чтения архива"));
            EXPECT_EQ(quiet.events.count("ended"), 1);
            // The records read before are there whole.
            EXPECT_EQ(outcome.recordsRead, 4);
            EXPECT_TRUE(holds(0, 3));
        }
    }
}

TEST_F(ArchiveReaderTest, ABusyLinkEndsAtOnceWithItsMessage)
{
    ScriptedArchiveExchange exchange(LinkKind::Tcp);
    // Busy on the very first request ends the reading after that single request, with the
    // exchange's busy message and no retry.
    exchange.queueFaults(0, { ExchangeError::Busy, {} }, 1);
    const ArchiveReadOutcome outcome = read(exchange, request(10, "9"), report);
    EXPECT_EQ(outcome.end, ArchiveReadEnd::Failed);
    EXPECT_EQ(exchange.requests.size(), 1u);
    EXPECT_EQ(report.messages, QStringList { ExchangeBusyMessage() });
}

TEST_F(ArchiveReaderTest, AShortReplyIsRefusedAndLeavesNoStaleBytesInTheSlot)
{
    // Slot 1 is filled beforehand with a marked record. Each of its five short replies shows the
    // length message and is never stored, so the slot keeps the earlier record. Once those
    // attempts are used up, only index 0 counts as read.
    ArchiveRecord earlier;
    earlier.ForwardTotal = 777;
    store.put(1, earlier);
    ScriptedArchiveExchange exchange(LinkKind::Serial);
    QByteArray shortReply = RecordReply(Modbus::ReadHourlyRecord, 1, EntryAt(1));
    shortReply.chop(1);
    exchange.queueFaults(1, { ExchangeError::None, shortReply }, 5);
    const ArchiveReadOutcome outcome = read(exchange, request(3, "2"), report);
    EXPECT_EQ(outcome.recordsRead, 1);
    EXPECT_EQ(*store.at(1), earlier);
    EXPECT_EQ(report.messages.count("Неправильная длина ответа!"), 5);
}

TEST_F(ArchiveReaderTest, AReplyOfAnotherFunctionIsNoRecord)
{
    ScriptedArchiveExchange exchange(LinkKind::Tcp);
    // A reply carrying the daily function, and a reply starting with other bytes, are each refused
    // once and asked for again. All three records are read, with two messages.
    exchange.queueFaults(1, { ExchangeError::None, RecordReply(Modbus::ReadDailyRecord, 1, EntryAt(1)) }, 1);
    exchange.queueFaults(2, { ExchangeError::None, Raw("03 28") + QByteArray(40, '\x11') }, 1);
    const ArchiveReadOutcome outcome = read(exchange, request(3, "2"), report);
    EXPECT_EQ(outcome.recordsRead, 3);
    EXPECT_EQ(exchange.requestedIndexes(), (std::vector<int> { 0, 1, 1, 2, 2 }));
    EXPECT_EQ(report.messages.size(), 2);
    EXPECT_EQ(*store.at(2), RecordAt(2));
}

TEST_F(ArchiveReaderTest, AThirteenHundredRecordArchiveReadsWhole)
{
    ScriptedArchiveExchange exchange(LinkKind::Tcp);
    // The 1300 records are all read and stored in order.
    const ArchiveReadOutcome outcome = read(exchange, request(1300, "1299"), report);
    EXPECT_EQ(outcome.recordsRead, 1300);
    EXPECT_EQ(exchange.requestedIndexes(), IndexRange(0, 1299));
    EXPECT_TRUE(holds(0, 1299));
}

TEST_F(ArchiveReaderTest, TheNewestIndexesOfTheLargestArchiveFitTheStore)
{
    ScriptedArchiveExchange exchange(LinkKind::Serial);
    // The largest daily archive starts at 65535 - 1 - 3 = 65531, and its newest index 65534 still
    // has a slot in the store.
    const ArchiveReadOutcome outcome = read(exchange, request(65535, "3", ArchiveKind::Daily), report);
    EXPECT_EQ(exchange.requestedIndexes(), IndexRange(65531, 65534));
    EXPECT_EQ(outcome.recordsRead, 4);
    EXPECT_TRUE(holds(65531, 65534));
}

} // namespace
