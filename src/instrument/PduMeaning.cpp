// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/PduMeaning.h"

#include "instrument/OperatorTexts.h"
#include "link/BigEndian.h"
#include "link/ModbusFunctions.h"

namespace {

// The shapes of the PDUs, function code included.
constexpr std::size_t kReadRequestSize = 5; // function, first register, count
// Only the header has a fixed size. The register bytes follow it, so a whole write request is 6
// plus its byte count.
constexpr std::size_t kWriteRequestHeaderSize = 6; // function, first register, count, byte count
constexpr std::size_t kWriteReplySize = 5; // function, first register and count echoed
constexpr std::size_t kArchiveRequestSize = 3; // function, record index
// 1 function byte + 2 bytes + 40 record bytes = 43.
constexpr std::size_t kArchiveReplySize = 43; // function, two bytes, the 40-byte record
constexpr std::size_t kExceptionReplySize = 2; // function with its top bit set, exception code
// The first register and the count are big-endian u16s at bytes 1–2 and 3–4, in both a read
// request and a write request or reply.
constexpr std::size_t kFirstRegisterOffset = 1;
constexpr std::size_t kCountOffset = 3;
constexpr std::size_t kWriteByteCountOffset = 5;

QString number(std::size_t value)
{
    return QString::number(static_cast<qulonglong>(value));
}

QString registerText(std::uint16_t address)
{
    // The text is uppercased before it is padded. For example, 8 becomes "8", then "0008", giving
    // "0x0008", and 0x102C stays "0x102C".
    return QStringLiteral("0x") + QString::number(address, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

// A code the instrument does not answer, in decimal and hex as Modbus lists name them.
QString unknownFunctionText(std::uint8_t function)
{
    // For 0x41 the text is "неизвестная функция 65 (0x41)".
    return QStringLiteral("неизвестная функция %1 (0x%2)")
        .arg(function)
        .arg(QString::number(function, 16).toUpper().rightJustified(2, QLatin1Char('0')));
}

bool isRegisterRead(std::uint8_t function)
{
    return function == Modbus::ReadHoldingRegisters || function == Modbus::ReadInputRegisters;
}

bool isArchiveRead(std::uint8_t function)
{
    // Every code from ReadHourlyRecord through ReadMonthlyRecord counts as an archive read, so the
    // three archive codes must be numbered without gaps.
    return function >= Modbus::ReadHourlyRecord && function <= Modbus::ReadMonthlyRecord;
}

bool has(std::span<const std::uint8_t> pdu, std::size_t offset, std::size_t size)
{
    // Every multi-byte read below is guarded by this check, so a short PDU gets a partial
    // description and is never read past its end.
    return BigEndian::fits(pdu, offset, size);
}

// A PDU of another size than its shape calls for.
void sizeAgainstShape(std::size_t size, std::size_t expected, FrameMeaning& meaning)
{
    // A PDU of the exact size adds nothing. For size 3 against 5, the text is "не хватает байт:
    // 2".
    if (size < expected) {
        meaning.add(QStringLiteral("не хватает байт: ") + number(expected - size));
        meaning.flag(FrameFault::Malformed);
    } else if (size > expected) {
        meaning.add(QStringLiteral("лишних байт: ") + number(size - expected));
        meaning.flag(FrameFault::Malformed);
    }
}

// First register and count, as far as the PDU holds them.
void registerRange(std::span<const std::uint8_t> pdu, FrameMeaning& meaning)
{
    // The two parts are checked separately. A 3-byte PDU shows its first register but no count.
    if (has(pdu, kFirstRegisterOffset, 2))
        meaning.add(QStringLiteral("с ") + registerText(BigEndian::u16(pdu, kFirstRegisterOffset)));
    if (has(pdu, kCountOffset, 2))
        meaning.add(QStringLiteral("количество ") + QString::number(BigEndian::u16(pdu, kCountOffset)));
}

QString recordIndexText(std::span<const std::uint8_t> archiveRequest)
{
    return QStringLiteral("запись ") + QString::number(BigEndian::u16(archiveRequest, 1));
}

void describeWriteRequest(std::span<const std::uint8_t> pdu, FrameMeaning& meaning)
{
    registerRange(pdu, meaning);
    // Without the byte count, the size can only be compared with the header: a 4-byte PDU reports
    // 2 missing bytes.
    if (!has(pdu, kWriteByteCountOffset, 1)) {
        sizeAgainstShape(pdu.size(), kWriteRequestHeaderSize, meaning);
        return;
    }
    const std::size_t byteCount = pdu[kWriteByteCountOffset];
    // The count is there whenever byte 5 is, because that needs at least 6 bytes. Count 3 means 6
    // data bytes are wanted.
    const std::size_t wanted = 2 * std::size_t { BigEndian::u16(pdu, kCountOffset) };
    QString text = QStringLiteral("байт данных ") + number(byteCount);
    if (byteCount != wanted) {
        text += QStringLiteral(" (должно быть ") + number(wanted) + QLatin1Char(')');
        meaning.flag(FrameFault::Malformed);
    }
    meaning.add(text);
    // The size is checked against the declared byte count, not the wanted one. With count 3 and
    // byte count 5, the text is "байт данных 5 (должно быть 6)", and the PDU must then be 11
    // bytes.
    sizeAgainstShape(pdu.size(), kWriteRequestHeaderSize + byteCount, meaning);
}

void describeReadReply(
    std::span<const std::uint8_t> pdu, std::span<const std::uint8_t> requestPdu, FrameMeaning& meaning)
{
    // Only the function byte is present, so the text reports 1 missing byte.
    if (pdu.size() < 2) {
        sizeAgainstShape(pdu.size(), 2, meaning);
        return;
    }
    const std::size_t byteCount = pdu[1];
    QString text = QStringLiteral("байт данных ") + number(byteCount);
    // The request counts only when it is for the same function and holds its count. A request for
    // 45 registers expects 90 bytes, so a reply declaring 88 shows "(ожидалось 90)" and is flagged
    // WrongLength.
    const bool asked = !requestPdu.empty() && requestPdu[0] == pdu[0] && has(requestPdu, kCountOffset, 2);
    const std::size_t wanted = asked ? 2 * std::size_t { BigEndian::u16(requestPdu, kCountOffset) } : 0;
    if (asked && byteCount != wanted) {
        text += QStringLiteral(" (ожидалось ") + number(wanted) + QLatin1Char(')');
        meaning.flag(FrameFault::WrongLength);
    } else if (byteCount == 0 || byteCount % 2 != 0) {
        meaning.flag(FrameFault::Malformed); // registers come in pairs of bytes
    }
    meaning.add(text);
    // 2 = the function byte plus the byte-count byte.
    sizeAgainstShape(pdu.size(), 2 + byteCount, meaning);
}

void describeException(std::span<const std::uint8_t> pdu, FrameMeaning& meaning)
{
    // The code is shown only when present, but the size check always runs. A flagged function
    // alone reports 1 missing byte.
    if (pdu.size() >= kExceptionReplySize) {
        const std::uint8_t code = pdu[1];
        meaning.add(QStringLiteral("исключение %1 «%2»").arg(code).arg(ExceptionMessage(code)));
        meaning.flag(FrameFault::Exception);
    }
    sizeAgainstShape(pdu.size(), kExceptionReplySize, meaning);
}

} // namespace

QString FunctionName(std::uint8_t function)
{
    // Only these six codes have names. The empty text for any other code is what callers test to
    // mean "unknown function".
    switch (function) {
    case Modbus::ReadHoldingRegisters:
        return QStringLiteral("чтение регистров хранения");
    case Modbus::ReadInputRegisters:
        return QStringLiteral("чтение входных регистров");
    case Modbus::WriteMultipleRegisters:
        return QStringLiteral("запись регистров");
    case Modbus::ReadHourlyRecord:
        return QStringLiteral("часовой архив");
    case Modbus::ReadDailyRecord:
        return QStringLiteral("суточный архив");
    case Modbus::ReadMonthlyRecord:
        return QStringLiteral("месячный архив");
    default:
        return {};
    }
}

void DescribeRequestPdu(std::span<const std::uint8_t> pdu, FrameMeaning& meaning)
{
    if (pdu.empty()) {
        meaning.add(QStringLiteral("нет функции"));
        meaning.flag(FrameFault::Malformed);
        return;
    }
    const std::uint8_t function = pdu[0];
    const QString name = FunctionName(function);
    // An unknown function stops here, because no shape is known to check against.
    if (name.isEmpty()) {
        meaning.add(unknownFunctionText(function));
        meaning.flag(FrameFault::Malformed);
        return;
    }
    meaning.add(name);
    if (isRegisterRead(function)) {
        registerRange(pdu, meaning);
        sizeAgainstShape(pdu.size(), kReadRequestSize, meaning);
    } else if (function == Modbus::WriteMultipleRegisters) {
        describeWriteRequest(pdu, meaning);
    } else {
        if (has(pdu, 1, 2)) meaning.add(recordIndexText(pdu));
        sizeAgainstShape(pdu.size(), kArchiveRequestSize, meaning);
    }
}

void DescribeReplyPdu(
    std::span<const std::uint8_t> pdu, std::span<const std::uint8_t> requestPdu, FrameMeaning& meaning)
{
    if (pdu.empty()) {
        meaning.add(QStringLiteral("нет функции"));
        meaning.flag(FrameFault::Malformed);
        return;
    }
    // The exception bit is cleared so that an exception reply is named after the function it
    // answers. The raw byte is still tested below.
    const std::uint8_t function = pdu[0] & ~Modbus::ExceptionFlag;
    const QString name = FunctionName(function);
    if (name.isEmpty()) {
        // The unknown-function text shows the raw byte, exception bit included.
        meaning.add(unknownFunctionText(pdu[0]));
        meaning.flag(FrameFault::Malformed);
        return;
    }
    meaning.add(name);
    // The request's raw code is compared with the reply's code with its exception bit cleared, so
    // an exception reply to the right function is not flagged.
    if (!requestPdu.empty() && requestPdu[0] != function) {
        const QString asked = FunctionName(requestPdu[0]);
        meaning.add(QStringLiteral("не та функция (запрос: ")
            + (asked.isEmpty() ? unknownFunctionText(requestPdu[0]) : asked) + QLatin1Char(')'));
        meaning.flag(FrameFault::WrongFunction);
        requestPdu = {}; // says nothing about this reply's shape
    }

    if (pdu[0] & Modbus::ExceptionFlag) {
        describeException(pdu, meaning);
    } else if (isRegisterRead(function)) {
        describeReadReply(pdu, requestPdu, meaning);
    } else if (function == Modbus::WriteMultipleRegisters) {
        registerRange(pdu, meaning);
        sizeAgainstShape(pdu.size(), kWriteReplySize, meaning);
    } else if (isArchiveRead(function)) {
        // The record's index is the request's: what the reply's two bytes before the record hold is the instrument's
        // own.
        if (has(requestPdu, 1, 2)) meaning.add(recordIndexText(requestPdu));
        // Each function FunctionName names falls into one of the branches above.
        sizeAgainstShape(pdu.size(), kArchiveReplySize, meaning);
    }
}
