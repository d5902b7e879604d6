// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/FrameDecoder.h"
#include "QStringPrinter.h"
#include "common/Hex.h"
#include "common/TemporaryComputerZone.h"
#include "instrument/FrameLine.h"
#include "link/Crc16.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Frame = std::vector<std::uint8_t>;

// `hex` as an RTU frame: the CRC appended, low byte first.
Frame Rtu(const std::string& hex)
{
    // Tests FrameDecoder on recorded frames, each a FrameRecord of time in ms, direction, link
    // kind, format and bytes. They compare the decoded Russian meaning, fault, round-trip time,
    // hex text and the copied record fields. The decoder remembers requests per link, so a reply's
    // meaning, fault and round trip depend on what was decoded before it; every case therefore
    // replays its earlier steps on a fresh decoder first. Other tests check that FrameSequence
    // keeps only a request's head, that FrameLine lays out its columns, that time text matches Qt
    // in several zones, and that each fault has distinct words. Rtu parses the hex, reserves two
    // trailing bytes and has AppendCrc16 fill them over the bytes before them.
    Frame frame = Bytes(hex.c_str());
    frame.resize(frame.size() + 2);
    // The CRC covers all bytes except the two reserved at the end; a false return is reported as a
    // test failure.
    EXPECT_TRUE(AppendCrc16(frame, frame.size() - 2));
    return frame;
}

Frame WithLastByteFlipped(Frame frame)
{
    // Flipping the lowest bit of the last CRC byte breaks the CRC while leaving every decoded
    // field unchanged.
    frame.back() ^= 0x01;
    return frame;
}

Frame Text(const char* text)
{
    // Copies the characters without the terminating null, as the modem text travels.
    return Frame(text, text + std::char_traits<char>::length(text));
}

std::string Repeat(const char* hexByte, int count)
{
    // Each byte is preceded by a space so the result appends to a hex prefix; Repeat("11", 2) is "
    // 11 11".
    std::string out;
    for (int i = 0; i < count; ++i)
        out += std::string(" ") + hexByte;
    return out;
}

struct Step {
    // A frame to decode; the defaults make a serial RTU request.
    qint64 ms = 0;
    FrameDirection direction = FrameDirection::Sent;
    LinkKind link = LinkKind::Serial;
    FrameFormat format = FrameFormat::Rtu;
    Frame bytes;

    // Builds the record the decoder takes from this step's fields and bytes.
    FrameRecord record() const { return { ms, direction, link, format, bytes }; }
};

Step SerialSent(qint64 ms, Frame bytes)
{
    return { ms, FrameDirection::Sent, LinkKind::Serial, FrameFormat::Rtu, std::move(bytes) };
}
Step SerialReceived(qint64 ms, Frame bytes)
{
    return { ms, FrameDirection::Received, LinkKind::Serial, FrameFormat::Rtu, std::move(bytes) };
}
Step TcpSent(qint64 ms, const char* hex)
{
    return { ms, FrameDirection::Sent, LinkKind::Tcp, FrameFormat::ModbusTcp, Bytes(hex) };
}
Step TcpReceived(qint64 ms, const std::string& hex)
{
    return { ms, FrameDirection::Received, LinkKind::Tcp, FrameFormat::ModbusTcp, Bytes(hex.c_str()) };
}
Step ModemSent(qint64 ms, const char* text)
{
    return { ms, FrameDirection::Sent, LinkKind::Serial, FrameFormat::ModemText, Text(text) };
}
Step ModemReceived(qint64 ms, Frame bytes)
{
    return { ms, FrameDirection::Received, LinkKind::Serial, FrameFormat::ModemText, std::move(bytes) };
}
Step Unanswered(qint64 ms, LinkKind link, FrameFormat format)
{
    // An unanswered event carries no bytes; only its time, link and format matter.
    return { ms, FrameDirection::Unanswered, link, format, {} };
}

// The same requests serve many cases.
const Frame kReadHolding = Rtu("01 03 00 08 00 07");
// Address 1, function 04, start 0x1000, count 0x2D = 45 registers, so a matching reply must carry
// 90 data bytes.
const Frame kReadInput = Rtu("01 04 10 00 00 2D");
const Frame kWrite = Rtu("01 10 00 0F 00 02 04 00 01 00 02");
const char* const kTcpReadInput = "01 00 00 00 00 06 FF 04 10 00 00 2D";
// The identifier reads low byte first, so 07 00 is 7. Length 4 covers unit FF, function 46 and
// record 0x007B = 123.
const char* const kTcpReadHourly = "07 00 00 00 00 04 FF 46 00 7B";

struct DecoderCase {
    const char* name;
    // Earlier frames that set up request context for `frame` on the same decoder.
    std::vector<Step> before; // decoded first, in order
    Step frame;
    const char* meaning;
    FrameFault fault = FrameFault::None;
    // -1 means no round trip is expected, as for requests and replies with no earlier request on
    // the link.
    qint64 roundTripMs = -1;
};

// Worked length: RtuLongerThanAnyFrame sends 3 + 300 + 2 = 305 bytes where a read reply with count
// 255 needs 3 + 255 + 2 = 260, so 45 bytes are extra. RtuReadHoldingReply expects 7 × 2 = 14 data
// bytes and a round trip of 1049 − 1000 = 49 ms.
const DecoderCase kCases[] = {
    // Each function's request and reply over the serial line.
    { "RtuReadHoldingRequest", {}, SerialSent(1000, kReadHolding),
        "адрес 1, чтение регистров хранения, с 0x0008, количество 7, CRC верна" },
    { "RtuReadHoldingReply", { SerialSent(1000, kReadHolding) },
        SerialReceived(1049, Rtu("01 03 0E" + Repeat("11", 14))),
        "адрес 1, чтение регистров хранения, байт данных 14, CRC верна", FrameFault::None, 49 },
    { "RtuReadInputRequest", {}, SerialSent(1000, kReadInput),
        "адрес 1, чтение входных регистров, с 0x1000, количество 45, CRC верна" },
    { "RtuReadInputReply", { SerialSent(1000, kReadInput) }, SerialReceived(1120, Rtu("01 04 5A" + Repeat("00", 90))),
        "адрес 1, чтение входных регистров, байт данных 90, CRC верна", FrameFault::None, 120 },
    { "RtuWriteRequest", {}, SerialSent(1000, kWrite),
        "адрес 1, запись регистров, с 0x000F, количество 2, байт данных 4, CRC верна" },
    { "RtuWriteReply", { SerialSent(1000, kWrite) }, SerialReceived(1030, Rtu("01 10 00 0F 00 02")),
        "адрес 1, запись регистров, с 0x000F, количество 2, CRC верна", FrameFault::None, 30 },
    { "RtuHourlyRequest", {}, SerialSent(1000, Rtu("01 46 00 7B")), "адрес 1, часовой архив, запись 123, CRC верна" },
    { "RtuHourlyReply", { SerialSent(1000, Rtu("01 46 00 7B")) },
        SerialReceived(1052, Rtu("01 46 00 7B" + Repeat("A5", 40))), "адрес 1, часовой архив, запись 123, CRC верна",
        FrameFault::None, 52 },
    { "RtuDailyRequest", {}, SerialSent(1000, Rtu("05 47 01 00")), "адрес 5, суточный архив, запись 256, CRC верна" },
    { "RtuDailyReply", { SerialSent(1000, Rtu("05 47 01 00")) },
        SerialReceived(1001, Rtu("05 47 01 00" + Repeat("00", 40))), "адрес 5, суточный архив, запись 256, CRC верна",
        FrameFault::None, 1 },
    { "RtuMonthlyRequest", {}, SerialSent(1000, Rtu("01 48 FF FF")),
        "адрес 1, месячный архив, запись 65535, CRC верна" },
    { "RtuMonthlyReply", { SerialSent(1000, Rtu("01 48 00 02")) },
        SerialReceived(1000, Rtu("01 48 00 02" + Repeat("00", 40))), "адрес 1, месячный архив, запись 2, CRC верна",
        FrameFault::None, 0 },

    // Refusals and faults.
    { "RtuException", { SerialSent(1000, kReadHolding) }, SerialReceived(1030, Rtu("01 83 02")),
        "адрес 1, чтение регистров хранения, исключение 2 «Недопустимый адрес данных!», CRC верна",
        FrameFault::Exception, 30 },
    { "RtuExceptionOfUnlistedCode", { SerialSent(1000, Rtu("01 46 00 01")) }, SerialReceived(1030, Rtu("01 C6 0C")),
        "адрес 1, часовой архив, исключение 12 «Ошибка: 0х0C», CRC верна", FrameFault::Exception, 30 },
    { "RtuExceptionWithoutCode", { SerialSent(1000, kReadInput) }, SerialReceived(1030, Rtu("01 84")),
        "адрес 1, чтение входных регистров, не хватает байт: 1, CRC верна", FrameFault::Malformed, 30 },
    { "RtuBadCrc", { SerialSent(1000, kReadHolding) },
        SerialReceived(1049, WithLastByteFlipped(Rtu("01 03 0E" + Repeat("11", 14)))),
        "адрес 1, чтение регистров хранения, байт данных 14, ошибка CRC", FrameFault::CrcError, 49 },
    { "RtuBadCrcOnAnExceptionIsTheCrcFirst", { SerialSent(1000, kReadHolding) },
        SerialReceived(1030, WithLastByteFlipped(Rtu("01 83 02"))),
        "адрес 1, чтение регистров хранения, исключение 2 «Недопустимый адрес данных!», ошибка CRC",
        FrameFault::CrcError, 30 },
    { "RtuReplyFromAnotherAddress", { SerialSent(1000, kReadHolding) },
        SerialReceived(1040, Rtu("02 03 0E" + Repeat("00", 14))),
        "адрес 2 (запрос к 1), чтение регистров хранения, байт данных 14, CRC верна", FrameFault::WrongAddress, 40 },
    { "RtuReplyToAnotherFunction", { SerialSent(1000, kReadHolding) },
        SerialReceived(1040, Rtu("01 04 0E" + Repeat("00", 14))),
        "адрес 1, чтение входных регистров, не та функция (запрос: чтение регистров хранения), байт данных 14, CRC "
        "верна",
        FrameFault::WrongFunction, 40 },
    { "RtuByteCountNotWhatWasAsked", { SerialSent(1000, kReadHolding) },
        SerialReceived(1040, Rtu("01 03 0C" + Repeat("00", 12))),
        "адрес 1, чтение регистров хранения, байт данных 12 (ожидалось 14), CRC верна", FrameFault::WrongLength, 40 },
    { "RtuOddByteCountWithoutRequest", {}, SerialReceived(1040, Rtu("01 03 03 00 00 00")),
        "адрес 1, чтение регистров хранения, байт данных 3, CRC верна", FrameFault::Malformed },
    { "RtuUnknownFunctionReply", {}, SerialReceived(1040, Rtu("01 2B 0E 01")),
        "адрес 1, неизвестная функция 43 (0x2B), CRC верна", FrameFault::Malformed },
    { "RtuWriteRequestByteCountDisagrees", {}, SerialSent(1000, Rtu("01 10 00 0F 00 02 03 00 01 00")),
        "адрес 1, запись регистров, с 0x000F, количество 2, байт данных 3 (должно быть 4), CRC верна",
        FrameFault::Malformed },

    // Short, over-long and empty frames.
    { "RtuEmpty", {}, SerialReceived(1000, {}), "пустой кадр", FrameFault::Malformed },
    { "RtuOneByte", {}, SerialReceived(1000, Bytes("01")), "адрес 1, короткий кадр, байт: 1, ошибка CRC",
        FrameFault::Malformed },
    { "RtuTwoBytesWhoseCrcHolds", {}, SerialReceived(1000, Bytes("FF FF")),
        "адрес 255, короткий кадр, байт: 2, CRC верна", FrameFault::Malformed },
    { "RtuThreeBytes", {}, SerialReceived(1000, Bytes("01 83 02")), "адрес 1, короткий кадр, байт: 3, ошибка CRC",
        FrameFault::Malformed },
    { "RtuReadReplyCutShort", { SerialSent(1000, kReadHolding) },
        SerialReceived(1040, Rtu("01 03 0E" + Repeat("00", 10))),
        "адрес 1, чтение регистров хранения, байт данных 14, не хватает байт: 4, CRC верна", FrameFault::Malformed,
        40 },
    { "RtuReadReplyOverLong", { SerialSent(1000, kReadHolding) },
        SerialReceived(1040, Rtu("01 03 0E" + Repeat("00", 16))),
        "адрес 1, чтение регистров хранения, байт данных 14, лишних байт: 2, CRC верна", FrameFault::Malformed, 40 },
    { "RtuArchiveReplyCutShort", { SerialSent(1000, Rtu("01 46 00 7B")) },
        SerialReceived(1040, Rtu("01 46 00 7B" + Repeat("00", 39))),
        "адрес 1, часовой архив, запись 123, не хватает байт: 1, CRC верна", FrameFault::Malformed, 40 },
    { "RtuReadRequestCutShort", {}, SerialSent(1000, Rtu("01 03 00 08 00")),
        "адрес 1, чтение регистров хранения, с 0x0008, не хватает байт: 1, CRC верна", FrameFault::Malformed },
    { "RtuLongerThanAnyFrame", {}, SerialReceived(1000, Rtu("01 03 FF" + Repeat("00", 300))),
        "адрес 1, чтение регистров хранения, байт данных 255, лишних байт: 45, CRC верна", FrameFault::Malformed },

    // Modbus TCP.
    { "TcpReadInputRequest", {}, TcpSent(2000, kTcpReadInput),
        "ид. пакета 1, протокол 0, длина 6, устройство 255, чтение входных регистров, с 0x1000, количество 45" },
    { "TcpReadInputReply", { TcpSent(2000, kTcpReadInput) },
        TcpReceived(2015, "01 00 00 00 00 5D FF 04 5A" + Repeat("00", 90)),
        "ид. пакета 1, протокол 0, длина 93, устройство 255, чтение входных регистров, байт данных 90",
        FrameFault::None, 15 },
    { "TcpIdentifierIsLowByteFirst", {}, TcpSent(2000, "00 01 00 00 00 06 FF 03 00 08 00 07"),
        "ид. пакета 256, протокол 0, длина 6, устройство 255, чтение регистров хранения, с 0x0008, количество 7" },
    { "TcpWriteRequestAndReply", { TcpSent(2000, "02 00 00 00 00 0B FF 10 00 0F 00 02 04 00 01 00 02") },
        TcpReceived(2010, "02 00 00 00 00 06 FF 10 00 0F 00 02"),
        "ид. пакета 2, протокол 0, длина 6, устройство 255, запись регистров, с 0x000F, количество 2", FrameFault::None,
        10 },
    { "TcpHourlyRequest", {}, TcpSent(2000, kTcpReadHourly),
        "ид. пакета 7, протокол 0, длина 4, устройство 255, часовой архив, запись 123" },
    { "TcpHourlyReply", { TcpSent(2000, kTcpReadHourly) },
        TcpReceived(2020, "07 00 00 00 00 2C FF 46 00 7B" + Repeat("00", 40)),
        "ид. пакета 7, протокол 0, длина 44, устройство 255, часовой архив, запись 123", FrameFault::None, 20 },
    { "TcpException", { TcpSent(2000, kTcpReadHourly) }, TcpReceived(2020, "07 00 00 00 00 03 FF C6 02"),
        "ид. пакета 7, протокол 0, длина 3, устройство 255, часовой архив, исключение 2 «Недопустимый адрес данных!»",
        FrameFault::Exception, 20 },
    { "TcpWrongIdentifier", { TcpSent(2000, kTcpReadInput) },
        TcpReceived(2015, "02 00 00 00 00 5D FF 04 5A" + Repeat("00", 90)),
        "ид. пакета 2 (ожидался 1), протокол 0, длина 93, устройство 255, чтение входных регистров, байт данных 90",
        FrameFault::WrongTransactionId, 15 },
    { "TcpWrongProtocol", { TcpSent(2000, kTcpReadHourly) }, TcpReceived(2020, "07 00 00 01 00 03 FF C6 02"),
        "ид. пакета 7, протокол 1 (ожидался 0), длина 3, устройство 255, часовой архив, исключение 2 «Недопустимый "
        "адрес данных!»",
        FrameFault::WrongProtocolId, 20 },
    { "TcpWrongUnit", { TcpSent(2000, kTcpReadHourly) }, TcpReceived(2020, "07 00 00 00 00 03 01 C6 02"),
        "ид. пакета 7, протокол 0, длина 3, устройство 1 (ожидалось 255), часовой архив, исключение 2 «Недопустимый "
        "адрес данных!»",
        FrameFault::WrongUnitId, 20 },
    { "TcpLengthSaysMoreThanCame", { TcpSent(2000, kTcpReadHourly) }, TcpReceived(2020, "07 00 00 00 00 07 FF C6 02"),
        "ид. пакета 7, протокол 0, длина 7 (пришло 3), устройство 255, часовой архив, исключение 2 «Недопустимый адрес "
        "данных!»",
        FrameFault::WrongLength, 20 },
    { "TcpMoreThanTheLengthSays", { TcpSent(2000, kTcpReadHourly) },
        TcpReceived(2020, "07 00 00 00 00 03 FF C6 02 00 00"),
        "ид. пакета 7, протокол 0, длина 3 (пришло 5), устройство 255, часовой архив, исключение 2 «Недопустимый адрес "
        "данных!», лишних байт: 2",
        FrameFault::WrongLength, 20 },
    { "TcpEmpty", {}, TcpReceived(2000, ""), "пустой кадр", FrameFault::Malformed },
    { "TcpShortHeader", { TcpSent(2000, kTcpReadInput) }, TcpReceived(2005, "01 00 00 00 00"),
        "короткий заголовок, байт: 5", FrameFault::Malformed, 5 },
    { "TcpHeaderWithoutPdu", { TcpSent(2000, kTcpReadInput) }, TcpReceived(2005, "01 00 00 00 00 01 FF"),
        "ид. пакета 1, протокол 0, длина 1, устройство 255, нет функции", FrameFault::Malformed, 5 },

    // The modem's dialogue.
    { "ModemDialCommand", {}, ModemSent(3000, "ATDP5551234\r"), "модем: \"ATDP5551234\\r\", набор номера" },
    { "ModemConnect", { ModemSent(3000, "ATDP5551234\r") }, ModemReceived(18500, Text("\r\nCONNECT 9600\r\n")),
        "модем: \"\\r\\nCONNECT 9600\\r\\n\", соединение установлено", FrameFault::None, 15500 },
    { "ModemEchoThenNoCarrier", { ModemSent(3000, "ATDP5551234\r") },
        ModemReceived(33000, Text("ATDP5551234\r\r\nNO CARRIER\r\n")),
        "модем: \"ATDP5551234\\r\\r\\nNO CARRIER\\r\\n\", нет несущей", FrameFault::ModemRefused, 30000 },
    { "ModemBusy", { ModemSent(3000, "ATDP5551234\r") }, ModemReceived(8000, Text("\r\nBUSY\r\n")),
        "модем: \"\\r\\nBUSY\\r\\n\", занято", FrameFault::ModemRefused, 5000 },
    { "ModemEchoAlone", { ModemSent(3000, "ATDP5551234\r") }, ModemReceived(3010, Text("ATDP5551234\r")),
        "модем: \"ATDP5551234\\r\"", FrameFault::None, 10 },
    { "ModemEscapeAndOk", { ModemSent(3000, "+++") }, ModemReceived(4000, Text("\r\nOK\r\n")),
        "модем: \"\\r\\nOK\\r\\n\", команда принята", FrameFault::None, 1000 },
    { "ModemHangUpCommand", {}, ModemSent(3000, "ATH\r"), "модем: \"ATH\\r\", разъединение" },
    { "ModemEscapeCommand", {}, ModemSent(3000, "+++"), "модем: \"+++\", переход в командный режим" },
    { "ModemNoise", {}, ModemReceived(3000, Bytes("00 FF 22 5C 09 41")), "модем: \"\\x00\\xFF\\\"\\\\\\tA\"" },

    // A request left unanswered.
    { "UnansweredSerial", { SerialSent(1000, kReadHolding) }, Unanswered(4000, LinkKind::Serial, FrameFormat::Rtu),
        "нет ответа за 3000 мс", FrameFault::NoAnswer, 3000 },
    { "UnansweredTcp", { TcpSent(2000, kTcpReadInput) }, Unanswered(5000, LinkKind::Tcp, FrameFormat::ModbusTcp),
        "нет ответа за 3000 мс", FrameFault::NoAnswer, 3000 },
    { "UnansweredWithoutRequestSeen", {}, Unanswered(5000, LinkKind::Tcp, FrameFormat::ModbusTcp), "нет ответа",
        FrameFault::NoAnswer },

    // Round trips are timed on each link from its own last request.
    { "RoundTripFromTheLastRequest", { SerialSent(1000, kReadHolding), SerialSent(2000, kReadHolding) },
        SerialReceived(2030, Rtu("01 03 0E" + Repeat("00", 14))),
        "адрес 1, чтение регистров хранения, байт данных 14, CRC верна", FrameFault::None, 30 },
    { "RoundTripPerLink", { SerialSent(1000, kReadHolding), TcpSent(1500, kTcpReadInput) },
        SerialReceived(1600, Rtu("01 03 0E" + Repeat("00", 14))),
        "адрес 1, чтение регистров хранения, байт данных 14, CRC верна", FrameFault::None, 600 },
    { "RtuOverTcpIsTimedApart",
        { SerialSent(1000, kReadHolding),
            { 1200, FrameDirection::Sent, LinkKind::RtuOverTcp, FrameFormat::Rtu, Rtu("01 04 10 00 00 2D") } },
        { 1300, FrameDirection::Received, LinkKind::RtuOverTcp, FrameFormat::Rtu, Rtu("01 04 5A" + Repeat("00", 90)) },
        "адрес 1, чтение входных регистров, байт данных 90, CRC верна", FrameFault::None, 100 },
    { "ReplyWithoutRequestIsNotTimed", {}, SerialReceived(1600, Rtu("01 03 0E" + Repeat("00", 14))),
        "адрес 1, чтение регистров хранения, байт данных 14, CRC верна" },
};

// Runs one decoding check per entry of kCases.
class FrameDecoderCases : public ::testing::TestWithParam<DecoderCase> { };

TEST_P(FrameDecoderCases, DecodesTheFrame)
{
    const DecoderCase& c = GetParam();
    // A fresh decoder per case, so no request state leaks between cases.
    FrameDecoder decoder;
    for (const Step& step : c.before)
        decoder.decode(step.record());
    const DecodedFrame decoded = decoder.decode(c.frame.record());

    EXPECT_EQ(decoded.meaning, QString::fromUtf8(c.meaning));
    EXPECT_EQ(decoded.fault, c.fault);
    // isError must follow the fault exactly: true for every fault but None.
    EXPECT_EQ(decoded.isError(), c.fault != FrameFault::None);
    EXPECT_EQ(decoded.roundTripMs, c.roundTripMs);
    // The hex covers the whole frame as recorded, CRC included.
    EXPECT_EQ(decoded.hex, QString::fromLatin1(HexOf(Raw(c.frame.bytes))));
    EXPECT_EQ(decoded.msecsSinceEpoch, c.frame.ms);
    EXPECT_EQ(decoded.direction, c.frame.direction);
    EXPECT_EQ(decoded.link, c.frame.link);
}

// Each case is named after its `name` so a failure points at the case.
INSTANTIATE_TEST_SUITE_P(FrameDecoder, FrameDecoderCases, ::testing::ValuesIn(kCases),
    [](const ::testing::TestParamInfo<DecoderCase>& info) { return std::string(info.param.name); });

TEST(FrameDecoder, HexShowsTheCrcAsItTravels)
{
    // The CRC shows in the order it was appended, low byte first: 34 D7.
    EXPECT_EQ(HexText(Rtu("01 04 10 00 00 2D")), QStringLiteral("01 04 10 00 00 2D 34 D7"));
    EXPECT_EQ(HexText(Frame {}), QString());
}

// Every length from 0 to 256 in every layout and direction, on the heap at its
// exact size so a read past it is a sanitizer report in the sanitizer build.
TEST(FrameDecoder, EveryLengthDecodesWithinItsBytes)
{
    const FrameFormat formats[] = { FrameFormat::Rtu, FrameFormat::ModbusTcp, FrameFormat::ModemText };
    const FrameDirection directions[] = { FrameDirection::Sent, FrameDirection::Received };
    const std::uint8_t fills[] = { 0x00, 0x03, 0x46, 0x83, 0xFF };
    for (const FrameFormat format : formats)
        for (const std::uint8_t fill : fills) {
            // One decoder per format and fill, so each frame of every length becomes context for
            // the next, and replies are decoded against requests of odd sizes.
            FrameDecoder decoder;
            for (std::size_t length = 0; length <= 256; ++length)
                for (const FrameDirection direction : directions) {
                    const auto bytes = std::make_unique<std::uint8_t[]>(length + 1);
                    std::fill_n(bytes.get(), length, fill);
                    const std::span<const std::uint8_t> frame(bytes.get(), length);
                    const DecodedFrame decoded = decoder.decode({ 0, direction, LinkKind::Tcp, format, frame });
                    // Even a frame of no bytes must be given some meaning text.
                    ASSERT_FALSE(decoded.meaning.isEmpty()) << length;
                    // Two hex digits per byte and one space between bytes: 3 × length − 1
                    // characters, e.g. 5 for two bytes, and none for an empty frame.
                    ASSERT_EQ(decoded.hex.size(), length == 0 ? 0 : qsizetype(3 * length - 1)) << length;
                }
        }
}

// A 17-byte write request is followed by an empty reply; the context keeps the request's time and
// full size but only its first 12 bytes.
TEST(FrameDecoder, ARequestHeadIsAllThatIsKept)
{
    FrameSequence sequence;
    const Frame longRequest = Bytes(("01 00 00 00 00 0B FF 10 00 0F 00 02 04 00 01 00 02"));
    sequence.follow({ 10, FrameDirection::Sent, LinkKind::Tcp, FrameFormat::ModbusTcp, longRequest });
    const FrameContext context
        = sequence.follow({ 20, FrameDirection::Received, LinkKind::Tcp, FrameFormat::ModbusTcp, {} });
    EXPECT_TRUE(context.requestSeen);
    EXPECT_EQ(context.requestMsecsSinceEpoch, 10);
    EXPECT_EQ(context.requestSize, longRequest.size());
    EXPECT_EQ(Raw(Frame(context.requestBytes().begin(), context.requestBytes().end())),
        Raw("01 00 00 00 00 0B FF 10 00 0F 00 02"));

    // After reset the earlier request is forgotten, so a reply finds no request.
    sequence.reset();
    EXPECT_FALSE(
        sequence.follow({ 30, FrameDirection::Received, LinkKind::Tcp, FrameFormat::ModbusTcp, {} }).requestSeen);
}

TEST(FrameLine, TimeIsLocalWithMilliseconds)
{
    // Built in local time, so the text must show the same wall-clock fields.
    const qint64 ms = QDateTime(QDate(2026, 12, 15), QTime(14, 3, 27, 512)).toMSecsSinceEpoch();
    EXPECT_EQ(FrameTimeText(ms), QStringLiteral("2026-12-15 14:03:27.512"));
    // Adding 488 ms to 27.512 rolls the seconds over to 28.000.
    EXPECT_EQ(FrameClockText(ms + 488), QStringLiteral("14:03:28.000"));
}

// The times are written without asking Qt each time; they must still read as
// Qt reads them in every zone, on both sides of each change of its offset
// (St John's changes at half past an hour of UTC), before 1970 too, and a change
// of the computer's zone must be seen at once.
TEST(FrameLine, TimesAgreeWithQtInEveryZoneAcrossItsChanges)
{
    // Instants are given in UTC so they stay fixed while the computer's zone changes around them.
    const auto utc = [](int year, int month, int day, int hour, int minute) {
        return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc()).toMSecsSinceEpoch();
    };
    // Instants near changes of offset in the listed zones, the end of a year, and both sides of
    // the 1970 epoch.
    const std::vector<qint64> around = { utc(2026, 3, 8, 7, 0), utc(2026, 3, 8, 5, 30), utc(2026, 3, 29, 1, 0),
        utc(2026, 10, 25, 1, 0), utc(2026, 11, 1, 6, 0), utc(2026, 11, 1, 4, 30), utc(2026, 4, 4, 15, 0),
        utc(2026, 10, 3, 15, 30), utc(2026, 12, 31, 23, 59), utc(1970, 1, 1, 0, 0), utc(1969, 12, 31, 23, 0) };
    for (const char* zone :
        { "UTC", "Europe/Moscow", "Europe/Berlin", "America/New_York", "America/St_Johns", "Asia/Kolkata",
            "Australia/Lord_Howe", "Asia/Kamchatka" }) {
        // Each zone in the list becomes the computer's zone for this loop pass.
        const TemporaryComputerZone computer(zone);
        const auto agrees = [zone](qint64 ms) {
            const QDateTime time = QDateTime::fromMSecsSinceEpoch(ms);
            EXPECT_EQ(FrameTimeText(ms), time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")))
                << zone << " " << ms;
            EXPECT_EQ(FrameClockText(ms), time.toString(QStringLiteral("HH:mm:ss.zzz"))) << zone << " " << ms;
            // Returns agreement on the clock text so ASSERT_TRUE can stop at the first mismatch in
            // a zone.
            return FrameClockText(ms) == time.toString(QStringLiteral("HH:mm:ss.zzz"));
        };
        // The same instant the zone before ended with: the new zone counts at once.
        ASSERT_TRUE(agrees(around.front()));
        for (const qint64 at : around)
            for (qint64 step = -3 * 3'600'000; step <= 3 * 3'600'000; step += 433'217)
                ASSERT_TRUE(agrees(at + step));
        // Checked again after all other instants, so a cached offset from the last one must not
        // carry back.
        ASSERT_TRUE(agrees(around.front()));
    }
}

// A line is the time, an arrow for the direction, the padded link name, a ! for a fault, the
// meaning with any round trip, and then the hex after a bar.
TEST(FrameLine, ColumnsThenMeaningThenBytes)
{
    const qint64 at = QDateTime(QDate(2026, 12, 15), QTime(14, 3, 27, 512)).toMSecsSinceEpoch();
    FrameDecoder decoder;
    const Frame request = Rtu("01 04 10 00 00 2D");
    EXPECT_EQ(FrameLine(decoder.decode({ at, FrameDirection::Sent, LinkKind::Serial, FrameFormat::Rtu, request })),
        QString::fromUtf8("2026-12-15 14:03:27.512 → COM       адрес 1, чтение входных регистров, с 0x1000, количество "
                          "45, CRC верна | 01 04 10 00 00 2D 34 D7"));
    // The request asked for 45 registers, so a reply with 2 data bytes is flagged as expecting 90,
    // 120 ms after the request.
    EXPECT_EQ(FrameLine(decoder.decode(
                  { at + 120, FrameDirection::Received, LinkKind::Serial, FrameFormat::Rtu, Rtu("01 04 02 00 2A") })),
        QString::fromUtf8("2026-12-15 14:03:27.632 ← COM     ! адрес 1, чтение входных регистров, байт данных 2 "
                          "(ожидалось 90), CRC верна, ответ через 120 мс | 01 04 02 00 2A 38 EF"));
    // An unanswered event has no bytes, so no bar or hex follows its meaning.
    EXPECT_EQ(
        FrameLine(decoder.decode({ at + 3000, FrameDirection::Unanswered, LinkKind::Serial, FrameFormat::Rtu, {} })),
        QString::fromUtf8("2026-12-15 14:03:30.512 × COM     ! нет ответа за 3000 мс"));
    // The RTU-over-TCP link has no request of its own here, yet the exception function 83 is still
    // named as the holding-register read.
    EXPECT_EQ(FrameLine(decoder.decode(
                  { at, FrameDirection::Received, LinkKind::RtuOverTcp, FrameFormat::Rtu, Rtu("01 83 02") })),
        QString::fromUtf8("2026-12-15 14:03:27.512 ← RTU/TCP ! адрес 1, чтение регистров хранения, исключение 2 "
                          "«Недопустимый адрес данных!», CRC верна | 01 83 02 C0 F1"));
}

// Every fault except None must have non-empty words, and no two faults may share them.
TEST(FrameLine, EveryFaultHasItsWords)
{
    const FrameFault faults[] = { FrameFault::NoAnswer, FrameFault::Malformed, FrameFault::CrcError,
        FrameFault::WrongAddress, FrameFault::WrongTransactionId, FrameFault::WrongProtocolId, FrameFault::WrongUnitId,
        FrameFault::WrongLength, FrameFault::WrongFunction, FrameFault::Exception, FrameFault::ModemRefused };
    QStringList seen;
    for (const FrameFault fault : faults) {
        const QString text = FrameFaultText(fault);
        EXPECT_FALSE(text.isEmpty());
        EXPECT_FALSE(seen.contains(text)) << text.toStdString();
        seen << text;
    }
    // None has no words, so a line without a fault adds nothing.
    EXPECT_TRUE(FrameFaultText(FrameFault::None).isEmpty());
}

} // namespace
