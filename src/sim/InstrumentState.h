// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sim/ArchiveEntry.h"
#include "sim/RegisterMap.h"

#include <QDateTime>

#include <array>
#include <bitset>
#include <vector>

namespace sim {

inline constexpr int kDefaultArchiveCapacity = 4000;
// A record index and the record count registers are 16-bit words.
inline constexpr int kMaxArchiveCapacity = 0xFFFF;

// Everything a scenario fixes about the instrument when it starts.
struct InstrumentState {
    std::array<std::uint16_t, reg::kHoldingCount> holding {};
    std::array<std::uint16_t, reg::kInputCount> input {};
    // Input registers the scenario set explicitly: the running data never overwrites them.
    std::bitset<reg::kInputCount> pinnedInput;
    std::array<std::vector<RecordBytes>, kArchiveKindCount> archives;
    // The most records each archive holds (adding to a full one drops its oldest record);
    // 0: kDefaultArchiveCapacity, or as many as the archive starts with when that is more.
    std::array<int, kArchiveKindCount> archiveCapacity {};
    // The instrument's own local time at start; its clock has no time zone.
    QDateTime clockStart;
    bool clockRunning = true;
    // Flow, totals, times and pressure move, and new archive records appear on the hour.
    bool liveData = true;

    std::uint16_t& holdingAt(std::uint16_t address) { return holding[address - reg::kHoldingFirst]; }
    std::uint16_t& inputAt(std::uint16_t address) { return input[address - reg::kInputFirst]; }
    std::vector<RecordBytes>& archive(ArchiveKind kind) { return archives[static_cast<int>(kind)]; }
};

} // namespace sim
