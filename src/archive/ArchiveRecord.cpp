// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/ArchiveRecord.h"

#include "link/BigEndian.h"

ArchiveRecord DecodeArchiveRecord(std::span<const std::uint8_t> recordBytes)
{
    // Fields start at zero, and those are the values a short source leaves.
    ArchiveRecord record;
    record.Hour = BigEndian::u8(recordBytes, 0);
    record.Day = BigEndian::u8(recordBytes, 1);
    record.Month = BigEndian::u8(recordBytes, 2);
    record.Year = BigEndian::u8(recordBytes, 3);
    record.AgcVoltage = BigEndian::u16(recordBytes, 4);
    record.FailureCount = BigEndian::u16(recordBytes, 6);
    // The counter is read unsigned and taken as signed, so a value past 2^63 shows as negative
    // while TotalDifference still wraps correctly.
    record.ForwardTotal = static_cast<std::int64_t>(BigEndian::u64(recordBytes, 8));
    record.ReverseTotal = static_cast<std::int64_t>(BigEndian::u64(recordBytes, 16));
    // The operating-time counter is reinterpreted the same way in 32 bits.
    record.WorkTime = static_cast<std::int32_t>(BigEndian::u32(recordBytes, 24));
    record.FaultCode = BigEndian::u8(recordBytes, 28);
    // Bytes 29 to 31 and 36 to 39 are reserved.
    record.Pressure = BigEndian::f32(recordBytes, 32);
    return record;
}
