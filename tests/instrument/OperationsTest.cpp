// SPDX-License-Identifier: GPL-3.0-or-later
#include "QStringPrinter.h"
#include "common/ExchangeDoubles.h"
#include "common/Hex.h"
#include "instrument/InstrumentOperations.h"
#include "link/RtuFrame.h"

#include "common/AwaitTask.h"
#include "instrument/OperatorTexts.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The good reply to the current-data read. The decode test expects a flow of 12.6, a forward total
// of 345, 25 month records and the time {9, 8, 7, 5, 0, 3, 2014} from it.
const char* const kCurrentDataReply = "04 5A"
                                      "00 00 00 00 41 49 99 9A 00 00 00 00 00 02 00 00 00 00 00 02"
                                      "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 59"
                                      "00 00 00 00 00 00 00 07 00 00 0E 10 00 00 00 24 04 D2 00 01 00 00 00 19"
                                      "00 00 00 00 00 00 00 00 00 09 00 08 00 07 00 05 00 03 07 DE 44 9A 52 25";
// Register data only, without the function code and byte count; goodReplyOf and the decode test
// put "03 3C" in front of it. ReadConfig must decode it to exampleConfigWrite() plus the clock {7,
// 5, 10, 26, 0, 8, 2015}.
const char* const kConfigBlock = "00 07 00 05 00 0A 00 1A 00 03 00 08 07 DF"
                                 "3F 80 00 00 42 48 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                                 "00 03 00 02 00 02 00 01 00 00 00 02 04 D2 00 00 00 01 41 80 00 00";

// The same value is written by the WriteClock row and expected back from ReadClock's good reply.
ClockData exampleClock()
{
    return ClockData { 5, 7, 9, 14, 3, 2, 2014 };
}

// Expected from ReadCommParams' good reply and also sent by the WriteCommParams row, so one value
// checks both directions.
CommParams exampleCommParamsRead()
{
    CommParams p;
    p.NetworkNumber = 1;
    p.TimeoutIndex = 5;
    p.SpeedIndex = 4;
    p.TcpPort = 502;
    p.IpAddress = { 192, 168, 0, 10 };
    return p;
}

// Sent by the WriteConfig rows and expected as the config part of the record that ReadConfig
// gives.
ConfigWriteData exampleConfigWrite()
{
    ConfigWriteData c;
    c.SerialNumber = 1234;
    c.DiameterIndex = 2;
    c.ConversionCoefficient = 1;
    c.MaxFlow = 50;
    c.DigitCount = 2;
    c.DivisionCoefficient = 2;
    c.ChannelCount = 1;
    c.CaptureCycles = 3;
    c.SensitivityIndex = 1;
    c.MaxPressure = 16;
    return c;
}

// Lets reads and writes share the same checks: the outcome, and whether a record came back. For
// writes, gaveRecord is just outcome.ok().
struct Ran {
    OperationOutcome outcome;
    bool gaveRecord;
};

// Adapts a read's result to Ran; the record is counted only if the optional holds a value.
template <typename Record> Ran ran(const ReadResult<Record>& result)
{
    return { result.outcome, result.record.has_value() };
}

struct OperationCase {
    const char* name;
    // Awaits the operation to completion, so each call runs the whole exchange before the checks.
    std::function<Ran(Exchange&, OperationReport&)> run;
    const char* request; // PDU
    // The reply length that the operation must hand to the exchange, compared with
    // exchange.expectedLengths[0].
    int expectedReplyLength;
    const char* goodReply;
    const char* shortReply; // a register reply with fewer data bytes; null for writes
    const char* progress;
    const char* failure;
    const char* success;
    // Null for ReadClock and ReadCommParams.
    const char* rtuFrame; // the request framed for address 1
};

// Seven operations, each with its request PDU, replies, status texts and, for five of them, the
// RTU frame. ReadConfig's goodReply is null and is built by goodReplyOf. Rows with a non-null
// shortReply are the reads that ReadOperation runs again.
const OperationCase kOperations[] = {
    { "ReadCurrentData", [](Exchange& e, OperationReport& r) { return ran(Await(ReadCurrentData(e, r))); }, "04 10 00 00 2D",
        92, kCurrentDataReply, "04 58 00", "Чтение данных", "Ошибка чтения", "Данные считаны",
        "01 04 10 00 00 2D 34 D7" },
    { "ReadClock", [](Exchange& e, OperationReport& r) { return ran(Await(ReadClock(e, r))); }, "03 00 08 00 07", 16,
        "03 0E 00 05 00 07 00 09 00 0E 00 03 00 02 07 DE", "03 0C 00 05 00 07 00 09 00 0E 00 03 00 02",
        "Чтение времени и даты", "Ошибка чтения", "Данные считаны", nullptr },
    { "WriteClock",
        [](Exchange& e, OperationReport& r) {
            // A write gives only an outcome, so success stands in for the record flag.
            const OperationOutcome o = Await(WriteClock(e, r, exampleClock()));
            return Ran { o, o.ok() };
        },
        "10 00 08 00 07 0E 00 05 00 07 00 09 00 0E 00 03 00 02 07 DE", 5, "10 00 08 00 07", nullptr,
        "Запись времени и даты", "Ошибка записи", "Запись выполнена",
        "01 10 00 08 00 07 0E 00 05 00 07 00 09 00 0E 00 03 00 02 07 DE 73 44" },
    { "ReadCommParams", [](Exchange& e, OperationReport& r) { return ran(Await(ReadCommParams(e, r))); }, "03 00 00 00 08", 18,
        "03 10 00 01 05 04 00 00 00 00 00 00 01 F6 A8 C0 0A 00", "03 02 00 01", "Чтение параметров коммуникации",
        "Ошибка чтения", "Параметры коммуникации считаны", nullptr },
    { "WriteCommParams",
        [](Exchange& e, OperationReport& r) {
            const OperationOutcome o = Await(WriteCommParams(e, r, exampleCommParamsRead()));
            return Ran { o, o.ok() };
        },
        "10 00 00 00 08 10 00 01 05 04 00 00 00 00 00 00 01 F6 A8 C0 0A 00", 5, "10 00 00 00 08", nullptr,
        "Запись параметров коммуникации", "Ошибка записи", "Запись выполнена",
        "01 10 00 00 00 08 10 00 01 05 04 00 00 00 00 00 00 01 F6 A8 C0 0A 00 3C 74" },
    { "ReadConfig", [](Exchange& e, OperationReport& r) { return ran(Await(ReadConfig(e, r))); }, "03 00 08 00 1E", 62,
        nullptr, "03 0E 00 07 00 05 00 0A 00 1A 00 03 00 08 07 DF", "Чтение данных", "Ошибка чтения", "Данные считаны",
        "01 03 00 08 00 1E 44 00" },
    { "WriteConfig",
        [](Exchange& e, OperationReport& r) {
            const OperationOutcome o = Await(WriteConfig(e, r, exampleConfigWrite()));
            return Ran { o, o.ok() };
        },
        "10 00 0F 00 17 2E 3F 80 00 00 42 48 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
        "00 03 00 02 00 02 00 01 00 00 00 02 04 D2 00 00 00 01 41 80 00 00",
        5, "10 00 0F 00 17", nullptr, "Запись конфигурации", "Ошибка записи", "Запись выполнена",
        "01 10 00 0F 00 17 2E 3F 80 00 00 42 48 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
        "00 03 00 02 00 02 00 01 00 00 00 02 04 D2 00 00 00 01 41 80 00 00 A9 5C" },
};

void PrintTo(const OperationCase& operation, std::ostream* out)
{
    *out << operation.name;
}

// A null goodReply, which only the ReadConfig row has, is built from the header and kConfigBlock,
// so that long block is written once.
QByteArray goodReplyOf(const OperationCase& op)
{
    if (op.goodReply) return Raw(op.goodReply);
    return Raw("03 3C") + Raw(kConfigBlock);
}

// Turns the row's UTF-8 status texts into QStrings for comparison with what the report recorded.
class Operation : public ::testing::TestWithParam<OperationCase> {
protected:
    QString progress() const { return QString::fromUtf8(GetParam().progress); }
    QString failure() const { return QString::fromUtf8(GetParam().failure); }
    QString success() const { return QString::fromUtf8(GetParam().success); }
};

INSTANTIATE_TEST_SUITE_P(Each, Operation, ::testing::ValuesIn(kOperations),
    [](const ::testing::TestParamInfo<OperationCase>& info) { return std::string(info.param.name); });

// The request is compared as a bare PDU over both serial and TCP, so framing stays inside the
// exchange. Exactly one request is sent. The report must show the progress status and then the
// success status, with no message box.
TEST_P(Operation, SendsItsRequestPduOnceAndSucceedsOnAGoodReply)
{
    for (LinkKind kind : { LinkKind::Serial, LinkKind::Tcp }) {
        ScriptedExchange exchange(kind);
        RecordingReport report;
        exchange.answer(goodReplyOf(GetParam()));
        const Ran result = GetParam().run(exchange, report);
        ASSERT_EQ(exchange.requests.size(), 1u);
        EXPECT_EQ(HexOf(exchange.requests[0]), HexOf(Raw(GetParam().request)));
        EXPECT_EQ(exchange.expectedLengths[0], GetParam().expectedReplyLength);
        EXPECT_TRUE(result.outcome.ok());
        EXPECT_TRUE(result.gaveRecord);
        EXPECT_EQ(report.statuses, (QStringList { progress(), success() }));
        EXPECT_TRUE(report.messages.isEmpty());
    }
}

TEST(OperationRequests, RtuFramesCarryTheRequestWithItsCrc)
{
    for (const OperationCase& op : kOperations) {
        if (!op.rtuFrame) continue; // frame examples exist for five of the seven requests
        const QByteArray pdu = Raw(op.request);
        // Byte 0 is left for the address and the PDU is copied in after it. FrameRtuRequest
        // returns the length of the whole frame, which must match the expected frame including its
        // two trailing CRC bytes.
        std::array<std::uint8_t, 256> frame {};
        std::copy(pdu.begin(), pdu.end(), frame.begin() + 1);
        const int length = FrameRtuRequest(frame, 1, int(pdu.size()));
        EXPECT_EQ(HexOf(Raw({ frame.begin(), frame.begin() + length })), HexOf(Raw(op.rtuFrame))) << op.name;
    }
}

TEST(OperationRequests, ConfigurationWriteIsA52BytePdu)
{
    ScriptedExchange exchange(LinkKind::Tcp);
    RecordingReport report;
    exchange.answer(Raw("10 00 0F 00 17"));
    ASSERT_TRUE(Await(WriteConfig(exchange, report, exampleConfigWrite())).ok());
    ASSERT_EQ(exchange.requests.size(), 1u);
    // Counted on the captured request, which is the PDU without any framing bytes.
    EXPECT_EQ(exchange.requests[0].size(), 52);
}

// Each row makes the exchange fail with one error. The outcome must carry that error and no
// record. Only some errors raise a message box. Interrupted, line lost and busy end with the
// progress status alone, without a failure status; busy still shows its box.
TEST_P(Operation, ExchangeFailuresTellTheirMessageAndStatusAndGiveNoRecord)
{
    struct Case {
        const char* name;
        LinkKind kind;
        ExchangeError error;
        const char* message; // null: no box
        // False when only the progress status is reported.
        bool failureStatus;
    };
    const Case cases[] = {
        { "serial no answer", LinkKind::Serial, ExchangeError::NoAnswer, "Устройство не отвечает!", true },
        { "serial CRC", LinkKind::Serial, ExchangeError::CrcError, "Ошибка CRC!", true },
        { "serial not connected", LinkKind::Serial, ExchangeError::NotConnected, "Устройство не отвечает!", true },
        { "TCP time-out", LinkKind::Tcp, ExchangeError::Timeout, "Устройство не отвечает!", true },
        { "TCP transaction id", LinkKind::Tcp, ExchangeError::WrongTransactionId, nullptr, true },
        { "TCP unit id", LinkKind::Tcp, ExchangeError::WrongUnitId, nullptr, true },
        { "TCP length", LinkKind::Tcp, ExchangeError::WrongLength, nullptr, true },
        { "interrupted", LinkKind::Serial, ExchangeError::Interrupted, nullptr, false },
        { "line lost", LinkKind::Tcp, ExchangeError::LineLost, nullptr, false },
        { "busy", LinkKind::Serial, ExchangeError::Busy, "Идет обмен с прибором. Дождитесь его окончания.", false },
    };
    for (const Case& c : cases) {
        ScriptedExchange exchange(c.kind);
        RecordingReport report;
        exchange.fail(c.error);
        const Ran result = GetParam().run(exchange, report);
        EXPECT_EQ(result.outcome.exchangeError, c.error) << c.name;
        EXPECT_FALSE(result.gaveRecord) << c.name;
        // An empty expected message list means no box may be shown at all.
        EXPECT_EQ(report.messages, c.message ? QStringList { QString::fromUtf8(c.message) } : QStringList {}) << c.name;
        EXPECT_EQ(
            report.statuses, c.failureStatus ? (QStringList { progress(), failure() }) : QStringList { progress() })
            << c.name;
        if (c.message && c.failureStatus) {
            // The box comes before the failure status.
            EXPECT_EQ(report.events.last(), QStringLiteral("status: ") + failure()) << c.name;
        }
    }
}

// Replies that arrive but are refused. Each one must give the outcome's ReplyProblemMessage text
// as the only box, followed by the failure status. The fixed replies are the same for every row,
// whatever that row's request function code is.
TEST_P(Operation, RefusedRepliesShowTheirMessageAndGiveNoRecord)
{
    struct Case {
        const char* name;
        QByteArray reply;
        const char* message;
    };
    // The request's function code with the exception bit set.
    const QByteArray exceptionReply = QByteArray(1, char(quint8(Raw(GetParam().request)[0]) | 0x80)) + Raw("02");
    const std::vector<Case> cases = {
        { "exception 2", exceptionReply, "Недопустимый адрес данных!" },
        { "exception 12", Raw("83 0C"), "Ошибка: 0х0C" },
        { "gateway's exception 11", Raw("83 0B"), "Шлюз: прибор не ответил (код 0x0B)!" },
        { "unknown function", Raw("05 00 01"), "Неизвестный тип функции в ответе!" },
        { "byte count beyond the bytes carried", Raw("03 3C 00 01"), "Неправильная длина ответа!" },
        { "nothing after the function code", Raw("03"), "Неправильная длина ответа!" },
    };
    // All rows go over TCP; the link kind does not change how a reply that arrived is checked.
    for (const Case& c : cases) {
        ScriptedExchange exchange(LinkKind::Tcp);
        RecordingReport report;
        exchange.answer(c.reply);
        const Ran result = GetParam().run(exchange, report);
        EXPECT_FALSE(result.outcome.ok()) << c.name;
        EXPECT_FALSE(result.gaveRecord) << c.name;
        EXPECT_EQ(ReplyProblemMessage(result.outcome.replyProblem, result.outcome.exceptionCode),
            QString::fromUtf8(c.message))
            << c.name;
        EXPECT_EQ(report.messages, QStringList { QString::fromUtf8(c.message) }) << c.name;
        EXPECT_EQ(report.statuses, (QStringList { progress(), failure() })) << c.name;
    }
}

// The same fixture and status texts, run only over the read rows.
class ReadOperation : public Operation { };

// Keeps the four rows that have a shortReply; writes have none and are left out.
std::vector<OperationCase> readOperations()
{
    std::vector<OperationCase> reads;
    for (const OperationCase& op : kOperations)
        if (op.shortReply) reads.push_back(op);
    return reads;
}

INSTANTIATE_TEST_SUITE_P(Each, ReadOperation, ::testing::ValuesIn(readOperations()),
    [](const ::testing::TestParamInfo<OperationCase>& info) { return std::string(info.param.name); });

TEST_P(ReadOperation, RefusesARegisterReplyThatCarriesLessThanTheBlock)
{
    // Two replies per read: the row's short reply, and a reply shaped like WriteClock's good
    // reply. Both must be refused with the wrong-length message and the failure status.
    for (const QByteArray& reply : { Raw(GetParam().shortReply), Raw("10 00 08 00 07") }) {
        ScriptedExchange exchange(LinkKind::Serial);
        RecordingReport report;
        exchange.answer(reply);
        const Ran result = GetParam().run(exchange, report);
        EXPECT_FALSE(result.gaveRecord) << HexOf(reply).constData();
        EXPECT_EQ(report.messages, QStringList { "Неправильная длина ответа!" }) << HexOf(reply).constData();
        EXPECT_EQ(report.statuses, (QStringList { progress(), failure() })) << HexOf(reply).constData();
    }
}

// One exchange serves four reads in turn; each answer is queued just before the read that takes
// it.
TEST(ReadOperations, DecodeTheReplyTheyAccepted)
{
    ScriptedExchange exchange;
    RecordingReport report;
    exchange.answer(Raw(kCurrentDataReply));
    const auto current = Await(ReadCurrentData(exchange, report));
    ASSERT_TRUE(current.ok());
    EXPECT_EQ(current.record->FlowRate, 12.6f);
    EXPECT_EQ(current.record->ForwardTotal, 345u);
    EXPECT_EQ(current.record->MonthRecordCount, 25);
    EXPECT_EQ(current.record->CurTime, (DeviceTime { 9, 8, 7, 5, 0, 3, 2014 }));

    exchange.answer(Raw("03 0E 00 05 00 07 00 09 00 0E 00 03 00 02 07 DE"));
    EXPECT_EQ(Await(ReadClock(exchange, report)).record, exampleClock());

    exchange.answer(Raw("03 10 00 01 05 04 00 00 00 00 00 00 01 F6 A8 C0 0A 00"));
    EXPECT_EQ(Await(ReadCommParams(exchange, report)).record, exampleCommParamsRead());

    exchange.answer(Raw("03 3C") + Raw(kConfigBlock));
    const auto config = Await(ReadConfig(exchange, report));
    ASSERT_TRUE(config.ok());
    EXPECT_EQ(config.record->config, exampleConfigWrite());
    EXPECT_EQ(config.record->clock, (DeviceTime { 7, 5, 10, 26, 0, 8, 2015 }));
}

// The first byte of the reply is set to 0x03 while the request is the input-register read.
// ReadCurrentData must still succeed, so both function codes are accepted for this reply.
TEST(ReadOperations, AFunction3ReplyToTheInputRegisterReadIsTaken)
{
    ScriptedExchange exchange;
    RecordingReport report;
    QByteArray reply = Raw(kCurrentDataReply);
    reply[0] = 0x03;
    exchange.answer(reply);
    EXPECT_TRUE(Await(ReadCurrentData(exchange, report)).ok());
}

} // namespace
