// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/FrameDecoder.h"

#include "instrument/FrameLine.h"
#include "instrument/ModemTextMeaning.h"
#include "instrument/PduMeaning.h"
#include "link/Crc16.h"
#include "link/TcpFrame.h"

namespace {

// An RTU frame is one address byte, the PDU, and a two-byte CRC.
constexpr std::size_t kRtuOverhead = 3; // address in front, CRC behind
constexpr std::size_t kRtuMinimumFrame = kRtuOverhead + 1; // a PDU has its function code at least

QString countText(std::size_t value)
{
    // Cast to qulonglong, an overload QString::number has whatever type size_t maps to.
    return QString::number(static_cast<qulonglong>(value));
}

// The PDU of the request before a reply, as far as its head was kept.
std::span<const std::uint8_t> requestPduOf(const FrameContext& context, FrameFormat replyFormat)
{
    // A request helps only if one was seen and it used the same format as the reply; otherwise the
    // reply PDU is described without it.
    if (!context.requestSeen || context.requestFormat != replyFormat) return {};
    const std::span<const std::uint8_t> head = context.requestBytes();
    if (replyFormat == FrameFormat::Rtu) {
        if (context.requestSize < kRtuMinimumFrame || head.empty()) return {};
        // Only the kept head of the request may be present, so the PDU ends at whichever comes
        // first: the kept bytes or the start of the CRC. For a fully kept 8-byte request, pduEnd
        // is 6 and the PDU is bytes 1-5.
        const std::size_t pduEnd = std::min(head.size(), context.requestSize - 2);
        return head.subspan(1, pduEnd - 1);
    }
    // A kept head no longer than the header carries no PDU bytes.
    if (head.size() <= kTcpHeaderSize) return {};
    return head.subspan(kTcpHeaderSize);
}

void describeRtu(const FrameRecord& frame, const FrameContext& context, FrameMeaning& meaning)
{
    const std::span<const std::uint8_t> bytes = frame.bytes;
    // Stopping here keeps bytes[0] below from reading an empty frame.
    if (bytes.empty()) {
        meaning.add(QStringLiteral("пустой кадр"));
        meaning.flag(FrameFault::Malformed);
        return;
    }
    const bool reply = frame.direction == FrameDirection::Received;
    const std::span<const std::uint8_t> requestPdu
        = reply ? requestPduOf(context, FrameFormat::Rtu) : std::span<const std::uint8_t> {};
    // The CRC is computed over the whole frame, its own two CRC bytes included, and the frame
    // passes when the result is zero.
    const bool crcHolds = bytes.size() >= 2 && Crc16(bytes) == 0;

    QString address = QStringLiteral("адрес ") + QString::number(bytes[0]);
    // requestHeadSize > 0 is needed before requestHead[0] can be read below.
    const bool requestAddressKnown
        = reply && context.requestSeen && context.requestFormat == FrameFormat::Rtu && context.requestHeadSize > 0;
    const bool otherAddress = requestAddressKnown && bytes[0] != context.requestHead[0];
    if (otherAddress)
        address += QStringLiteral(" (запрос к ") + QString::number(context.requestHead[0]) + QLatin1Char(')');
    meaning.add(address);

    // A short frame still gets its address and CRC verdict but no PDU description.
    if (bytes.size() < kRtuMinimumFrame) {
        meaning.add(QStringLiteral("короткий кадр, байт: ") + countText(bytes.size()));
        meaning.flag(FrameFault::Malformed);
    }
    if (!crcHolds) meaning.flag(FrameFault::CrcError);
    if (otherAddress) meaning.flag(FrameFault::WrongAddress);
    if (bytes.size() >= kRtuMinimumFrame) {
        // The PDU lies between the address and the CRC. An 8-byte frame gives a 5-byte PDU
        // starting at byte 1.
        const std::span<const std::uint8_t> pdu = bytes.subspan(1, bytes.size() - kRtuOverhead);
        if (reply)
            DescribeReplyPdu(pdu, requestPdu, meaning);
        else
            DescribeRequestPdu(pdu, meaning);
    }
    // The CRC verdict is added last, after the PDU description.
    meaning.add(crcHolds ? QStringLiteral("CRC верна") : QStringLiteral("ошибка CRC"));
}

void describeTcp(const FrameRecord& frame, const FrameContext& context, FrameMeaning& meaning)
{
    const std::span<const std::uint8_t> bytes = frame.bytes;
    if (bytes.empty()) {
        meaning.add(QStringLiteral("пустой кадр"));
        meaning.flag(FrameFault::Malformed);
        return;
    }
    if (bytes.size() < kTcpHeaderSize) {
        meaning.add(QStringLiteral("короткий заголовок, байт: ") + countText(bytes.size()));
        meaning.flag(FrameFault::Malformed);
        return;
    }
    const bool reply = frame.direction == FrameDirection::Received;
    const std::span<const std::uint8_t> requestPdu
        = reply ? requestPduOf(context, FrameFormat::ModbusTcp) : std::span<const std::uint8_t> {};

    // Checked in the order the link checks a reply.
    const auto transactionId = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8); // low byte first
    QString id = QStringLiteral("ид. пакета ") + QString::number(transactionId);
    const std::span<const std::uint8_t> request = context.requestBytes();
    if (reply && context.requestSeen && context.requestFormat == FrameFormat::ModbusTcp && request.size() >= 2) {
        const auto requestId = static_cast<std::uint16_t>(request[0] | request[1] << 8);
        if (transactionId != requestId) {
            id += QStringLiteral(" (ожидался ") + QString::number(requestId) + QLatin1Char(')');
            meaning.flag(FrameFault::WrongTransactionId);
        }
    }
    meaning.add(id);

    const int protocolId = bytes[2] << 8 | bytes[3];
    QString protocol = QStringLiteral("протокол ") + QString::number(protocolId);
    if (protocolId != 0) {
        protocol += QStringLiteral(" (ожидался 0)");
        meaning.flag(FrameFault::WrongProtocolId);
    }
    meaning.add(protocol);

    const std::size_t lengthField = static_cast<std::size_t>(bytes[4] << 8 | bytes[5]);
    // carried counts the bytes after the length field. A mismatch appears in the text here, but
    // its flag is raised only after the unit check.
    const std::size_t carried = bytes.size() - kTcpLengthFieldEnd;
    QString length = QStringLiteral("длина ") + countText(lengthField);
    if (lengthField != carried) length += QStringLiteral(" (пришло ") + countText(carried) + QLatin1Char(')');
    meaning.add(length);

    // A reply names the unit its request was sent to (255 for the instrument itself, an address behind a gateway).
    QString unit = QStringLiteral("устройство ") + QString::number(bytes[6]);
    const bool requestKnown
        = reply && context.requestSeen && context.requestFormat == FrameFormat::ModbusTcp && request.size() >= 7;
    // With no kept request long enough to name a unit, the reply is held to kDirectTcpUnitId.
    const std::uint8_t expectedUnit = requestKnown ? request[6] : kDirectTcpUnitId;
    if (reply && bytes[6] != expectedUnit) {
        unit += QStringLiteral(" (ожидалось ") + QString::number(expectedUnit) + QLatin1Char(')');
        meaning.flag(FrameFault::WrongUnitId);
    }
    meaning.add(unit);
    if (lengthField != carried) meaning.flag(FrameFault::WrongLength);

    // The PDU is described from whatever follows the header, even when the length field disagrees.
    const std::span<const std::uint8_t> pdu = bytes.subspan(kTcpHeaderSize);
    if (reply)
        DescribeReplyPdu(pdu, requestPdu, meaning);
    else
        DescribeRequestPdu(pdu, meaning);
}

} // namespace

DecodedFrame DecodeFrame(const FrameRecord& frame, const FrameContext& context)
{
    DecodedFrame decoded;
    decoded.msecsSinceEpoch = frame.msecsSinceEpoch;
    decoded.direction = frame.direction;
    decoded.link = frame.link;
    decoded.format = frame.format;
    decoded.hex = HexText(frame.bytes);
    // Round-trip time is set only for frames that are not Sent, after a seen request, and never
    // when it would be negative; otherwise it keeps its default, which the unanswered text below
    // tests with >= 0.
    const qint64 sinceRequest = frame.msecsSinceEpoch - context.requestMsecsSinceEpoch;
    if (frame.direction != FrameDirection::Sent && context.requestSeen && sinceRequest >= 0)
        decoded.roundTripMs = sinceRequest;

    FrameMeaning meaning;
    if (frame.direction == FrameDirection::Unanswered) {
        meaning.add(decoded.roundTripMs >= 0 ? QStringLiteral("нет ответа за %1 мс").arg(decoded.roundTripMs)
                                             : QStringLiteral("нет ответа"));
        meaning.flag(FrameFault::NoAnswer);
    } else {
        // Modem text is described without the request context that the Modbus formats use.
        switch (frame.format) {
        case FrameFormat::Rtu:
            describeRtu(frame, context, meaning);
            break;
        case FrameFormat::ModbusTcp:
            describeTcp(frame, context, meaning);
            break;
        case FrameFormat::ModemText:
            DescribeModemText(frame.bytes, frame.direction, meaning);
            break;
        }
    }
    // Text and fault are taken only after every describer has added its parts and flags.
    decoded.meaning = meaning.text();
    decoded.fault = meaning.fault();
    return decoded;
}
