// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/RequestHandler.h"

#include "sim/Instrument.h"
#include "sim/WireBytes.h"

namespace sim {

namespace {

// The largest register counts that fit a reply of 256 bytes on the serial line.
constexpr int kMaxReadCount = 125;
// 123 registers make a write request of 1+1+2+2+1+246+2 = 255 bytes on the serial line, counting
// address and CRC.
constexpr int kMaxWriteCount = 123;

// Reads the bytes as unsigned, so a byte above 0x7F does not turn negative when it is widened to
// an int.
const std::uint8_t* Data(QByteArrayView pdu)
{
    return reinterpret_cast<const std::uint8_t*>(pdu.data());
}

// With the holding map (first 0x0000, count 0x26), first 0x24 and count 2 reaches 0x26 and fits,
// but count 3 does not. Both values come from 16-bit words, so the int sum cannot overflow.
bool RangeInside(int first, int count, int mapFirst, int mapCount)
{
    return first >= mapFirst && first + count <= mapFirst + mapCount;
}

// The byte count is a single byte; 125 registers give 250, which still fits. Each value goes high
// byte first.
QByteArray RegisterReply(std::uint8_t function, const std::vector<std::uint16_t>& values)
{
    QByteArray reply;
    reply.append(static_cast<char>(function));
    reply.append(static_cast<char>(values.size() * 2));
    for (const std::uint16_t value : values) {
        reply.append(static_cast<char>(value >> 8));
        reply.append(static_cast<char>(value & 0xFF));
    }
    return reply;
}

QByteArray ReadRegisters(Instrument& instrument, QByteArrayView pdu)
{
    const std::uint8_t function = Data(pdu)[0];
    // A read PDU is exactly 5 bytes: the function, the first address and the count.
    if (pdu.size() != 5) return ExceptionReply(function, ExceptionCode::IllegalDataValue);
    const int first = GetU16(Data(pdu) + 1);
    const int count = GetU16(Data(pdu) + 3);
    // The count is checked before the address, so a count of 0 gets "illegal data value" even at
    // an address outside the map.
    if (count < 1 || count > kMaxReadCount) return ExceptionReply(function, ExceptionCode::IllegalDataValue);
    if (function == Modbus::ReadHoldingRegisters) {
        if (!RangeInside(first, count, reg::kHoldingFirst, reg::kHoldingCount))
            return ExceptionReply(function, ExceptionCode::IllegalDataAddress);
        return RegisterReply(function, instrument.readHolding(static_cast<std::uint16_t>(first), count));
    }
    // Any function other than read holding lands here; HandleRequest sends only the two read
    // functions to this function.
    if (!RangeInside(first, count, reg::kInputFirst, reg::kInputCount))
        return ExceptionReply(function, ExceptionCode::IllegalDataAddress);
    return RegisterReply(function, instrument.readInput(static_cast<std::uint16_t>(first), count));
}

QByteArray WriteRegisters(Instrument& instrument, QByteArrayView pdu)
{
    const std::uint8_t function = Modbus::WriteMultipleRegisters;
    // Six bytes are needed before the byte count at index 5 can be read.
    if (pdu.size() < 6) return ExceptionReply(function, ExceptionCode::IllegalDataValue);
    const int first = GetU16(Data(pdu) + 1);
    const int count = GetU16(Data(pdu) + 3);
    const int byteCount = Data(pdu)[5];
    // For count 2, the byte count must be 4 and the PDU 6 + 4 = 10 bytes; any other combination is
    // an illegal data value.
    if (count < 1 || count > kMaxWriteCount || byteCount != 2 * count || pdu.size() != 6 + byteCount)
        return ExceptionReply(function, ExceptionCode::IllegalDataValue);
    if (!RangeInside(first, count, reg::kHoldingFirst, reg::kHoldingCount))
        return ExceptionReply(function, ExceptionCode::IllegalDataAddress);
    std::vector<std::uint16_t> values(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        values[static_cast<std::size_t>(i)] = GetU16(Data(pdu) + 6 + 2 * i);
    // The whole range is already known to lie in the map, so a refusal from the instrument is
    // answered as a bad value.
    if (!instrument.writeHolding(static_cast<std::uint16_t>(first), values))
        return ExceptionReply(function, ExceptionCode::IllegalDataValue);
    return QByteArray(pdu.data(), 5); // function, address and count echoed
}

QByteArray ReadArchiveRecord(Instrument& instrument, QByteArrayView pdu)
{
    const std::uint8_t function = Data(pdu)[0];
    if (pdu.size() != 3) return ExceptionReply(function, ExceptionCode::IllegalDataValue);
    // The offset from ReadHourlyRecord is taken as the archive kind, so the three record functions
    // must follow one another in ArchiveKind's order.
    const auto kind = static_cast<ArchiveKind>(function - Modbus::ReadHourlyRecord);
    const int index = GetU16(Data(pdu) + 1);
    const auto record = instrument.record(kind, index);
    // No record at that index is answered as an illegal data address.
    if (!record) return ExceptionReply(function, ExceptionCode::IllegalDataAddress);
    // The reply is the 3 echoed bytes followed by kArchiveRecordSize record bytes.
    QByteArray reply(pdu.data(), 3); // function and the record index echoed
    reply.append(reinterpret_cast<const char*>(record->data()), kArchiveRecordSize);
    return reply;
}

} // namespace

QByteArray ExceptionReply(std::uint8_t function, ExceptionCode code)
{
    QByteArray reply;
    // The high bit marks the exception: function 0x03 becomes 0x83.
    reply.append(static_cast<char>(function | 0x80));
    reply.append(static_cast<char>(code));
    return reply;
}

QByteArray HandleRequest(Instrument& instrument, QByteArrayView requestPdu)
{
    // An empty PDU has no function code to echo, so it gets an empty reply rather than an
    // exception.
    if (requestPdu.isEmpty()) return {};
    switch (Data(requestPdu)[0]) {
    case Modbus::ReadHoldingRegisters:
    case Modbus::ReadInputRegisters:
        return ReadRegisters(instrument, requestPdu);
    case Modbus::WriteMultipleRegisters:
        return WriteRegisters(instrument, requestPdu);
    case Modbus::ReadHourlyRecord:
    case Modbus::ReadDailyRecord:
    case Modbus::ReadMonthlyRecord:
        return ReadArchiveRecord(instrument, requestPdu);
    default:
        // An unknown function gets its own code echoed: 0x05 becomes 0x85 with code 1.
        return ExceptionReply(Data(requestPdu)[0], ExceptionCode::IllegalFunction);
    }
}

} // namespace sim
