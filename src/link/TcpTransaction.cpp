/*
 * Builds and checks Modbus TCP frames addressed to the fixed unit kTcpUnitId, and turns a refused
 * reply's status into the text shown to the operator. BuildTcpRequest writes the seven-byte
 * header, with the transaction identifier low byte first and the length field high byte first,
 * followed by the PDU. CheckTcpReply tests a received frame field by field in header order and
 * returns Incomplete while bytes are still owed. The functions share no state.
 */
#include "link/TcpTransaction.h"

#include <algorithm>

namespace {

// Transaction identifier (2 bytes), protocol identifier (2), length field (2), unit identifier
// (1).
constexpr std::size_t kHeaderSize = 7;

} // namespace

int BuildTcpRequest(std::span<std::uint8_t> frame, std::uint16_t transactionId, std::span<const std::uint8_t> pdu)
{
    const std::size_t length = kHeaderSize + pdu.size();
    if (pdu.empty() || length > frame.size()) return 0;
    // The unit byte is counted as well: a 5-byte PDU gives 6.
    const std::size_t lengthField = pdu.size() + 1;
    frame[0] = static_cast<std::uint8_t>(transactionId & 0xFF); // low byte first, unlike every other field
    frame[1] = static_cast<std::uint8_t>(transactionId >> 8);
    frame[2] = 0;
    frame[3] = 0;
    frame[4] = static_cast<std::uint8_t>(lengthField >> 8);
    frame[5] = static_cast<std::uint8_t>(lengthField & 0xFF);
    frame[6] = kTcpUnitId;
    std::copy(pdu.begin(), pdu.end(), frame.begin() + kHeaderSize);
    return static_cast<int>(length);
}

TcpReplyStatus CheckTcpReply(
    std::span<const std::uint8_t> received, std::uint16_t transactionId, std::size_t replyCapacity)
{
    if (received.size() < kHeaderSize) return TcpReplyStatus::Incomplete;
    // Read low byte first, as written above: bytes 34 12 match 0x1234.
    if ((received[0] | received[1] << 8) != transactionId) return TcpReplyStatus::WrongId;
    if (received[2] != 0 || received[3] != 0) return TcpReplyStatus::WrongProtocol;
    if (received[6] != kTcpUnitId) return TcpReplyStatus::WrongUnit;
    const std::size_t lengthField = static_cast<std::size_t>(received[4] << 8 | received[5]);
    if (lengthField == 0 || lengthField > kMaxTcpLengthField || lengthField - 1 > replyCapacity)
        return TcpReplyStatus::WrongLength;
    // 6 is where the length field ends; a 12-byte reply carries 6 bytes behind it.
    const std::size_t carried = received.size() - 6;
    if (carried < lengthField) return TcpReplyStatus::Incomplete;
    if (carried > lengthField) return TcpReplyStatus::WrongLength;
    return TcpReplyStatus::Ok;
}

QString TcpReplyMessage(TcpReplyStatus status)
{
    switch (status) {
    case TcpReplyStatus::WrongId:
        return QStringLiteral("Неправильный идентификатор пакета!");
    case TcpReplyStatus::WrongProtocol:
        return QStringLiteral("Неправильный идентификатор протокола!");
    case TcpReplyStatus::WrongUnit:
        return QStringLiteral("Неправильный идентификатор устройства!");
    case TcpReplyStatus::WrongLength:
    // A reply that stopped short gets the same text as a wrong length.
    case TcpReplyStatus::Incomplete:
        return QStringLiteral("Неправильная длина пакета!");
    case TcpReplyStatus::Ok:
        break;
    }
    // Ok, or any value outside the enumeration, gives an empty string.
    return {};
}
