// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ExchangeTally.h"

#include "link/Crc16.h"

namespace {

// Set in a reply's function code when the instrument answers with a Modbus exception.
constexpr std::uint8_t kExceptionBit = 0x80;
// The length of the Modbus TCP MBAP header; byte 7 is the PDU's function code.
constexpr std::size_t kTcpHeaderBytes = 7;

} // namespace

QString FailureReasonLabel(const FailureKind& kind)
{
    // An exception takes precedence over the error. ExchangeError::None without an exception is
    // labelled "wrong_reply", and a value outside the enumerators is labelled "other".
    if (kind.exception) return QStringLiteral("exception");
    switch (kind.error) {
    case ExchangeError::None:
        return QStringLiteral("wrong_reply");
    case ExchangeError::NotConnected:
        return QStringLiteral("not_connected");
    case ExchangeError::Busy:
        return QStringLiteral("busy");
    case ExchangeError::NoAnswer:
        return QStringLiteral("no_answer");
    case ExchangeError::CrcError:
        return QStringLiteral("crc");
    case ExchangeError::Timeout:
        return QStringLiteral("timeout");
    case ExchangeError::WrongTransactionId:
        return QStringLiteral("wrong_transaction_id");
    case ExchangeError::WrongProtocolId:
        return QStringLiteral("wrong_protocol_id");
    case ExchangeError::WrongUnitId:
        return QStringLiteral("wrong_unit_id");
    case ExchangeError::WrongLength:
        return QStringLiteral("wrong_length");
    case ExchangeError::Interrupted:
        return QStringLiteral("interrupted");
    case ExchangeError::LineLost:
        return QStringLiteral("line_lost");
    case ExchangeError::BadRequest:
        return QStringLiteral("bad_request");
    }
    return QStringLiteral("other");
}

void ExchangeTally::frameSeen(const FrameRecord& frame)
{
    // The modem's dialogue is no exchange with the instrument.
    if (frame.format == FrameFormat::ModemText) return;
    switch (frame.direction) {
    case FrameDirection::Sent: {
        // A request is a retry when the previous exchange failed and the PDU bytes are equal. A
        // timed-out read sent again adds one, while a different request after a failure adds none.
        ++requests_;
        // A TCP request carries a new transaction id each time: the PDU decides.
        const std::size_t skip = frame.format == FrameFormat::ModbusTcp ? kTcpHeaderBytes : 0;
        // A frame no longer than the skipped header yields an empty request.
        const QByteArray request = frame.bytes.size() > skip
            ? QByteArray(reinterpret_cast<const char*>(frame.bytes.data() + skip), qsizetype(frame.bytes.size() - skip))
            : QByteArray();
        if (lastFailed_ && request == lastRequest_) ++retries_;
        lastRequest_ = request;
        // Each sent request clears the failure flag, so only a failure after it can make the next
        // request a retry.
        lastFailed_ = false;
        return;
    }
    case FrameDirection::Unanswered:
        // An unanswered request counts as a timeout on a TCP link and as no answer on any other.
        failed({ frame.link == LinkKind::Tcp ? ExchangeError::Timeout : ExchangeError::NoAnswer, false });
        return;
    case FrameDirection::Received:
        break;
    }
    if (frame.format == FrameFormat::Rtu) {
        // Address, PDU, CRC low byte first.
        if (frame.bytes.size() < 4 || Crc16(frame.bytes) != 0) {
            failed({ ExchangeError::CrcError, false });
            return;
        }
        // Byte 1 is the function code. A frame with a bad CRC is counted only as a CRC failure,
        // never also as an exception.
        if (frame.bytes[1] & kExceptionBit) failed({ ExchangeError::None, true });
        return;
    }
    // Any other received format is read at the TCP offset. A reply too short to hold a function
    // code counts nothing here.
    if (frame.bytes.size() > kTcpHeaderBytes && (frame.bytes[kTcpHeaderBytes] & kExceptionBit))
        failed({ ExchangeError::None, true });
}

void ExchangeTally::lineLost()
{
    failed({ ExchangeError::LineLost, false });
}

void ExchangeTally::replyRefused(ExchangeError error)
{
    failed({ error, false });
}

void ExchangeTally::failed(const FailureKind& kind)
{
    // Failures are counted by exact kind: the same error with and without an exception are
    // separate entries.
    ++failures_[kind];
    lastFailed_ = true;
}
