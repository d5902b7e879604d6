#include "archive/ArchiveRecord.h"

#include "link/BigEndian.h"

namespace {

std::uint8_t byteAt(std::span<const std::uint8_t> bytes, std::size_t offset)
{
    return offset < bytes.size() ? bytes[offset] : 0;
}

} // namespace

ArchiveRecord DecodeArchiveRecord(std::span<const std::uint8_t> recordBytes)
{
    ArchiveRecord record;
    record.Hour = byteAt(recordBytes, 0);
    record.Day = byteAt(recordBytes, 1);
    record.Month = byteAt(recordBytes, 2);
    record.Year = byteAt(recordBytes, 3);
    record.AgcVoltage = BigEndian::u16(recordBytes, 4);
    record.FailureCount = BigEndian::u16(recordBytes, 6);
    record.ForwardTotal = static_cast<std::int64_t>(BigEndian::u64(recordBytes, 8));
    record.ReverseTotal = static_cast<std::int64_t>(BigEndian::u64(recordBytes, 16));
    record.WorkTime = static_cast<std::int32_t>(BigEndian::u32(recordBytes, 24));
    record.FaultCode = byteAt(recordBytes, 28);
    // Bytes 29 to 31 and 36 to 39 are reserved.
    record.Pressure = BigEndian::f32(recordBytes, 32);
    return record;
}
