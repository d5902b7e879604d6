// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/ArchiveEntry.h"

#include "sim/WireBytes.h"

namespace sim {

// Lays the fields out at fixed offsets in a zero-filled 40-byte record: the date in bytes 0 to 3,
// the two counts at 4 and 6, the totals at 8 and 16, work time at 24, the fault code at 28 and
// pressure at 32; bytes 29 to 31 and 36 to 39 stay zero.
RecordBytes ArchiveEntry::encode() const
{
    RecordBytes bytes {};
    bytes[0] = hour;
    bytes[1] = day;
    bytes[2] = month;
    bytes[3] = yearOfCentury;
    PutU16(&bytes[4], agcVoltageHundredths);
    PutU16(&bytes[6], failureCount);
    // The signed totals pass through the unsigned cast here and back in decode, which keeps a
    // negative value bit for bit.
    PutU64(&bytes[8], static_cast<std::uint64_t>(forwardTotal));
    PutU64(&bytes[16], static_cast<std::uint64_t>(reverseTotal));
    PutU32(&bytes[24], static_cast<std::uint32_t>(workTimeSeconds));
    bytes[28] = faultCode;
    PutFloat(&bytes[32], pressure);
    return bytes;
}

// Reads the same offsets encode writes; the zero bytes between fields are never looked at.
ArchiveEntry ArchiveEntry::decode(const RecordBytes& bytes)
{
    ArchiveEntry entry;
    entry.hour = bytes[0];
    entry.day = bytes[1];
    entry.month = bytes[2];
    entry.yearOfCentury = bytes[3];
    entry.agcVoltageHundredths = GetU16(&bytes[4]);
    entry.failureCount = GetU16(&bytes[6]);
    entry.forwardTotal = static_cast<std::int64_t>(GetU64(&bytes[8]));
    entry.reverseTotal = static_cast<std::int64_t>(GetU64(&bytes[16]));
    entry.workTimeSeconds = static_cast<std::int32_t>(GetU32(&bytes[24]));
    entry.faultCode = bytes[28];
    entry.pressure = GetFloat(&bytes[32]);
    return entry;
}

} // namespace sim
