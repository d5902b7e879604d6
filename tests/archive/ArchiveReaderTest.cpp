#include "archive/ArchiveReader.h"
#include "ArchiveTestSupport.h"
#include "common/Hex.h"
#include "link/ExchangeMessages.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <numeric>

using namespace archivetest;

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<int> IndexRange(int first, int last)
{
    std::vector<int> indexes(static_cast<std::size_t>(last - first + 1));
    std::iota(indexes.begin(), indexes.end(), first);
    return indexes;
}

const ArchiveReportSettings kSettings { 1234, 2, 2 };

class ArchiveReaderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    ArchiveReadRequest request(int count, const char* typed, ArchiveKind kind = ArchiveKind::Hourly) const
    {
        return { kind, count, QString::fromUtf8(typed), kSettings, 0, dir.path() };
    }
    QString reportPath(ArchiveKind kind = ArchiveKind::Hourly) const
    {
        return dir.filePath(ArchiveReportFileName(kind, kSettings.serialNumber));
    }
    // The report of the records the scripted instrument holds at first .. last.
    QByteArray expectedReport(ArchiveKind kind, int first, int last) const
    {
        std::vector<ArchiveRecord> run;
        for (int index = first; index <= last; ++index)
            run.push_back(RecordAt(index));
        return FormatArchiveReport(kind, kSettings, run);
    }

    QTemporaryDir dir;
    ArchiveStore store;
    RecordingReport report;
};

TEST(ArchiveStartIndex, ReadsTheNewestRecordsAndNothingForANegativeNumber)
{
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

TEST_F(ArchiveReaderTest, DefaultNumberReadsTheWholeArchiveAndWritesOneLineFewer)
{
    ScriptedExchange exchange(LinkKind::Serial);
    const ArchiveReadOutcome outcome = ReadArchive(exchange, store, request(500, "499"), report);
    EXPECT_EQ(outcome.end, ArchiveReadEnd::Completed);
    EXPECT_EQ(outcome.startIndex, 0);
    EXPECT_EQ(outcome.recordsRead, 500);
    EXPECT_EQ(exchange.requestedIndexes(), IndexRange(0, 499));
    const QByteArray text = ReadAll(reportPath());
    EXPECT_EQ(text.count("\r\n"), 3 + 499);
    EXPECT_EQ(text, expectedReport(ArchiveKind::Hourly, 0, 499));
    EXPECT_EQ(report.statuses().last(), "Данные сохранены в файл: " + reportPath());
    EXPECT_TRUE(report.messages.isEmpty());
}

TEST_F(ArchiveReaderTest, TwentyFourReadsTheNewestTwentyFiveRecords)
{
    ScriptedExchange exchange(LinkKind::Tcp);
    const ArchiveReadOutcome outcome = ReadArchive(exchange, store, request(500, "24"), report);
    EXPECT_EQ(outcome.startIndex, 475);
    EXPECT_EQ(outcome.recordsRead, 25);
    EXPECT_EQ(exchange.requestedIndexes(), IndexRange(475, 499));
    EXPECT_EQ(ReadAll(reportPath()), expectedReport(ArchiveKind::Hourly, 475, 499));
}

TEST_F(ArchiveReaderTest, ZeroReadsOnlyTheNewestRecordAndWritesNothing)
{
    ScriptedExchange exchange(LinkKind::Serial);
    const ArchiveReadOutcome outcome = ReadArchive(exchange, store, request(500, "0"), report);
    EXPECT_EQ(exchange.requestedIndexes(), std::vector<int> { 499 });
    EXPECT_EQ(outcome.recordsRead, 1);
    EXPECT_FALSE(outcome.report.has_value());
    EXPECT_EQ(*store.at(499), RecordAt(499));
    EXPECT_FALSE(QFile::exists(reportPath()));
    EXPECT_EQ(report.statuses().last(), "Чтение архива закончено");
    EXPECT_TRUE(report.messages.isEmpty());
}

TEST_F(ArchiveReaderTest, NegativeNumberReadsNothing)
{
    for (const char* typed : { "-1", "-500", "-2147483648" }) {
        ScriptedExchange exchange(LinkKind::Serial);
        RecordingReport quiet;
        const ArchiveReadOutcome outcome = ReadArchive(exchange, store, request(500, typed), quiet);
        EXPECT_GE(outcome.startIndex, 500) << typed;
        EXPECT_TRUE(exchange.requests.empty()) << typed;
        EXPECT_EQ(outcome.recordsRead, 0) << typed;
        EXPECT_EQ(quiet.events, (QStringList { "started", "status: Чтение архива закончено", "ended" })) << typed;
    }
    EXPECT_FALSE(QFile::exists(reportPath()));
}

TEST_F(ArchiveReaderTest, NumberAtOrAboveTheCountStartsAtZero)
{
    for (const char* typed : { "9", "10", "2147483647", " 0x7FFFFFFF " }) {
        ScriptedExchange exchange(LinkKind::Tcp);
        RecordingReport quiet;
        EXPECT_EQ(ReadArchive(exchange, store, request(10, typed), quiet).startIndex, 0) << typed;
        EXPECT_EQ(exchange.requestedIndexes(), IndexRange(0, 9)) << typed;
    }
}

TEST_F(ArchiveReaderTest, TextThatIsNoIntegerShowsTheEntryMessageAndDoesNothingElse)
{
    for (const char* typed : { "", "abc", "12a", "1.5", "99999999999" }) {
        ScriptedExchange exchange(LinkKind::Serial);
        RecordingReport refused;
        const ArchiveReadOutcome outcome = ReadArchive(exchange, store, request(500, typed), refused);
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
    const Case cases[] = {
        { ArchiveKind::Hourly, 302, "2", { "46 01 2B", "46 01 2C", "46 01 2D" } },
        { ArchiveKind::Daily, 3, "2", { "47 00 00", "47 00 01", "47 00 02" } },
        { ArchiveKind::Monthly, 65535, "1", { "48 FF FD", "48 FF FE" } },
    };
    for (const Case& c : cases) {
        ScriptedExchange exchange(LinkKind::Serial);
        RecordingReport quiet;
        ReadArchive(exchange, store, request(c.count, c.typed, c.kind), quiet);
        ASSERT_EQ(exchange.requests.size(), c.requests.size());
        for (std::size_t i = 0; i < c.requests.size(); ++i) {
            EXPECT_EQ(HexOf(exchange.requests[i]), c.requests[i]);
            EXPECT_EQ(exchange.expectedLengths[i], 43);
        }
    }
}

TEST_F(ArchiveReaderTest, ShowsTheIndexAndTheLastIndexWhileReading)
{
    ScriptedExchange exchange(LinkKind::Serial);
    ReadArchive(exchange, store, request(500, "499"), report);
    const QStringList statuses = report.statuses();
    EXPECT_EQ(statuses.first(), "Идет чтение архива: 0:499");
    EXPECT_TRUE(statuses.contains("Идет чтение архива: 5:499"));
    EXPECT_EQ(statuses[499], "Идет чтение архива: 499:499");
    EXPECT_EQ(statuses[500], "Чтение архива закончено");
}

TEST_F(ArchiveReaderTest, ReportsProgressAsRecordsReadOfRecordsWanted)
{
    ScriptedExchange exchange(LinkKind::Tcp);
    exchange.queueFaults(7, { ExchangeError::Timeout, {} }, 2);
    ReadArchive(exchange, store, request(10, "3"), report);
    EXPECT_EQ(exchange.requestedIndexes(), (std::vector<int> { 6, 7, 7, 7, 8, 9 }));
    const std::vector<std::pair<int, int>> expected { { 0, 4 }, { 1, 4 }, { 2, 4 }, { 3, 4 }, { 4, 4 } };
    EXPECT_EQ(report.progressSteps, expected);
    EXPECT_EQ(report.events.first(), "started");
}

TEST_F(ArchiveReaderTest, EndsBeforeWritingTheReport)
{
    ScriptedExchange exchange(LinkKind::Serial);
    ReadArchive(exchange, store, request(3, "2"), report);
    const QStringList tail = report.events.mid(report.events.size() - 3);
    EXPECT_EQ(tail,
        (QStringList {
            "status: Чтение архива закончено", "ended", "status: Данные сохранены в файл: " + reportPath() }));
}

TEST_F(ArchiveReaderTest, PausesTheDelayBeforeEverySerialRequestOnly)
{
    ScriptedExchange serial(LinkKind::Serial);
    serial.queueFaults(1, { ExchangeError::NoAnswer, {} }, 2);
    ArchiveReadRequest paced = request(4, "3");
    paced.delayMs = 25;
    ReadArchive(serial, store, paced, report);
    EXPECT_EQ(serial.requests.size(), 6u);
    EXPECT_EQ(report.pauses, std::vector<int>(6, 25));

    ScriptedExchange tcp(LinkKind::Tcp);
    RecordingReport tcpReport;
    ReadArchive(tcp, store, paced, tcpReport);
    EXPECT_EQ(tcp.requests.size(), 4u);
    EXPECT_TRUE(tcpReport.pauses.empty());

    ScriptedExchange undelayed(LinkKind::Serial);
    RecordingReport undelayedReport;
    ReadArchive(undelayed, store, request(4, "3"), undelayedReport);
    EXPECT_TRUE(undelayedReport.pauses.empty());
}

TEST_F(ArchiveReaderTest, AnAbortDuringThePauseStopsBeforeTheRequest)
{
    ScriptedExchange exchange(LinkKind::Serial);
    ArchiveReadRequest paced = request(10, "9");
    paced.delayMs = 5;
    report.onPause = [&] {
        if (report.pauses.size() == 3) report.abort = true;
    };
    const ArchiveReadOutcome outcome = ReadArchive(exchange, store, paced, report);
    EXPECT_EQ(outcome.end, ArchiveReadEnd::Aborted);
    EXPECT_EQ(exchange.requestedIndexes(), IndexRange(0, 1));
    EXPECT_EQ(ReadAll(reportPath()), expectedReport(ArchiveKind::Hourly, 0, 1));
}

// A pause that really waits in the event loop, as the window's does.
class EventLoopPauseReport : public RecordingReport {
public:
    bool pause(int ms) override
    {
        RecordingReport::pause(ms);
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
        return true;
    }
};

TEST_F(ArchiveReaderTest, EventsRunDuringThePauseSoAClickThereCounts)
{
    ScriptedExchange exchange(LinkKind::Serial);
    EventLoopPauseReport looping;
    ArchiveReadRequest paced = request(100, "99");
    paced.delayMs = 20;
    // Posted before the reading; only an event loop running in the pause can deliver it.
    QTimer::singleShot(0, [&looping] { looping.abort = true; });
    const ArchiveReadOutcome outcome = ReadArchive(exchange, store, paced, looping);
    EXPECT_EQ(outcome.end, ArchiveReadEnd::Aborted);
    EXPECT_TRUE(exchange.requests.empty());
    EXPECT_EQ(looping.pauses, std::vector<int> { 20 });
}

TEST_F(ArchiveReaderTest, ACutShortPauseEndsTheReadingQuietly)
{
    ScriptedExchange exchange(LinkKind::Serial);
    ArchiveReadRequest paced = request(10, "9");
    paced.delayMs = 5;
    report.onPause = [&] { report.pauseCompletes = report.pauses.size() < 4; };
    const ArchiveReadOutcome outcome = ReadArchive(exchange, store, paced, report);
    EXPECT_EQ(outcome.end, ArchiveReadEnd::Interrupted);
    EXPECT_EQ(exchange.requestedIndexes(), IndexRange(0, 2));
    EXPECT_TRUE(report.messages.isEmpty());
    EXPECT_EQ(ReadAll(reportPath()), expectedReport(ArchiveKind::Hourly, 0, 2));
}

TEST_F(ArchiveReaderTest, ALostLineEndsAtOnceWithoutMessageOrFurtherAttempts)
{
    for (ExchangeError lost : { ExchangeError::Interrupted, ExchangeError::LineLost }) {
        for (LinkKind link : { LinkKind::Serial, LinkKind::Tcp }) {
            ScriptedExchange exchange(link);
            exchange.queueFaults(4, { lost, {} }, 1);
            RecordingReport quiet;
            QTemporaryDir own;
            ArchiveReadRequest r = request(10, "9");
            r.outputDirectory = own.path();
            const ArchiveReadOutcome outcome = ReadArchive(exchange, store, r, quiet);
            EXPECT_EQ(outcome.end, ArchiveReadEnd::Interrupted);
            EXPECT_EQ(exchange.requestedIndexes(), IndexRange(0, 4));
            EXPECT_TRUE(quiet.messages.isEmpty());
            EXPECT_FALSE(quiet.statuses().contains("Ошибка чтения архива"));
            EXPECT_EQ(quiet.events.count("ended"), 1);
            // The records read before are reported whole.
            EXPECT_EQ(
                ReadAll(QDir(own.path()).filePath("ZIMRAarchH1234.txt")), expectedReport(ArchiveKind::Hourly, 0, 3));
        }
    }
}

TEST_F(ArchiveReaderTest, ABusyLinkEndsAtOnceWithItsMessage)
{
    ScriptedExchange exchange(LinkKind::Tcp);
    exchange.queueFaults(0, { ExchangeError::Busy, {} }, 1);
    const ArchiveReadOutcome outcome = ReadArchive(exchange, store, request(10, "9"), report);
    EXPECT_EQ(outcome.end, ArchiveReadEnd::Failed);
    EXPECT_EQ(exchange.requests.size(), 1u);
    EXPECT_EQ(report.messages, QStringList { ExchangeBusyMessage() });
}

TEST_F(ArchiveReaderTest, AShortReplyIsRefusedAndLeavesNoStaleBytesInTheSlot)
{
    ArchiveRecord earlier;
    earlier.ForwardTotal = 777;
    store.put(1, earlier);
    ScriptedExchange exchange(LinkKind::Serial);
    QByteArray shortReply = RecordReply(Modbus::ReadHourlyRecord, 1, EntryAt(1));
    shortReply.chop(1);
    exchange.queueFaults(1, { ExchangeError::None, shortReply }, 5);
    const ArchiveReadOutcome outcome = ReadArchive(exchange, store, request(3, "2"), report);
    EXPECT_EQ(outcome.recordsRead, 1);
    EXPECT_EQ(*store.at(1), earlier);
    EXPECT_EQ(report.messages.count("Неправильная длина ответа!"), 5);
}

TEST_F(ArchiveReaderTest, AReplyOfAnotherFunctionIsNoRecord)
{
    ScriptedExchange exchange(LinkKind::Tcp);
    exchange.queueFaults(1, { ExchangeError::None, RecordReply(Modbus::ReadDailyRecord, 1, EntryAt(1)) }, 1);
    exchange.queueFaults(2, { ExchangeError::None, Raw("03 28") + QByteArray(40, '\x11') }, 1);
    const ArchiveReadOutcome outcome = ReadArchive(exchange, store, request(3, "2"), report);
    EXPECT_EQ(outcome.recordsRead, 3);
    EXPECT_EQ(exchange.requestedIndexes(), (std::vector<int> { 0, 1, 1, 2, 2 }));
    EXPECT_EQ(report.messages.size(), 2);
    EXPECT_EQ(*store.at(2), RecordAt(2));
}

TEST_F(ArchiveReaderTest, AThirteenHundredRecordArchiveReadsAndReportsWhole)
{
    ScriptedExchange exchange(LinkKind::Tcp);
    const ArchiveReadOutcome outcome = ReadArchive(exchange, store, request(1300, "1299"), report);
    EXPECT_EQ(outcome.recordsRead, 1300);
    EXPECT_EQ(exchange.requestedIndexes(), IndexRange(0, 1299));
    for (int index : { 0, 1199, 1200, 1299 })
        EXPECT_EQ(*store.at(index), RecordAt(index)) << index;
    const QByteArray text = ReadAll(reportPath());
    EXPECT_EQ(text.count("\r\n"), 3 + 1299);
    EXPECT_EQ(text, expectedReport(ArchiveKind::Hourly, 0, 1299));
}

TEST_F(ArchiveReaderTest, TheNewestIndexesOfTheLargestArchiveFitTheStore)
{
    ScriptedExchange exchange(LinkKind::Serial);
    const ArchiveReadOutcome outcome = ReadArchive(exchange, store, request(65535, "3", ArchiveKind::Daily), report);
    EXPECT_EQ(exchange.requestedIndexes(), IndexRange(65531, 65534));
    EXPECT_EQ(outcome.recordsRead, 4);
    EXPECT_EQ(ReadAll(reportPath(ArchiveKind::Daily)), expectedReport(ArchiveKind::Daily, 65531, 65534));
}

TEST_F(ArchiveReaderTest, AReportThatCannotBeWrittenSaysSoAndNeverSaved)
{
    ScriptedExchange exchange(LinkKind::Serial);
    ArchiveReadRequest r = request(5, "4");
    r.outputDirectory = dir.filePath("missing");
    const ArchiveReadOutcome outcome = ReadArchive(exchange, store, r, report);
    ASSERT_TRUE(outcome.report.has_value());
    EXPECT_EQ(outcome.report->error, ArchiveReportError::CannotOpen);
    EXPECT_EQ(report.messages, QStringList { "Ошибка открытия файла: ZIMRAarchH1234.txt" });
    EXPECT_EQ(report.statuses().last(), "Чтение архива закончено");
    for (const QString& status : report.statuses())
        EXPECT_FALSE(status.startsWith("Данные сохранены")) << status.toStdString();
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
