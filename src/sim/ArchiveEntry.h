// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>

namespace sim {

enum class ArchiveKind { Hourly = 0, Daily = 1, Monthly = 2 };
inline constexpr int kArchiveKindCount = 3;
inline constexpr int kArchiveRecordSize = 40;

using RecordBytes = std::array<std::uint8_t, kArchiveRecordSize>;

// One archive record as the instrument keeps it; `encode` gives the 40 bytes it sends.
struct ArchiveEntry {
    std::uint8_t hour = 0;
    std::uint8_t day = 1;
    std::uint8_t month = 1;
    std::uint8_t yearOfCentury = 0;
    std::uint16_t agcVoltageHundredths = 0;
    std::uint16_t failureCount = 0;
    std::int64_t forwardTotal = 0;
    std::int64_t reverseTotal = 0;
    std::int32_t workTimeSeconds = 0;
    std::uint8_t faultCode = 0;
    float pressure = 0.0f;

    RecordBytes encode() const;
    static ArchiveEntry decode(const RecordBytes& bytes);
};

} // namespace sim
