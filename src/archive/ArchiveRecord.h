// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The bytes of one record in an archive reply.
inline constexpr std::size_t kArchiveRecordBytes = 40;

// One archive record, decoded into host order. The totals and the operating
// time are running counters; a report shows differences between records.
struct ArchiveRecord {
    std::uint8_t Hour = 0;
    std::uint8_t Day = 0;
    std::uint8_t Month = 0;
    std::uint8_t Year = 0; // within the century
    std::uint16_t AgcVoltage = 0; // hundredths
    std::uint16_t FailureCount = 0;
    std::int64_t ForwardTotal = 0;
    std::int64_t ReverseTotal = 0;
    std::int32_t WorkTime = 0; // seconds
    std::uint8_t FaultCode = 0;
    float Pressure = 0;

    bool operator==(const ArchiveRecord&) const = default;
};

// Decodes the 40 record bytes (big-endian fields). Bytes missing from a short
// source decode as zero, so nothing is read past it; the reader hands over
// only whole records.
ArchiveRecord DecodeArchiveRecord(std::span<const std::uint8_t> recordBytes);
