// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveRecord.h"

#include <span>
#include <vector>

// The records of the readings by index, one slot per index a request can name
// (the index travels as 16 bits), so any archive the instrument reports fits.
// The three archives share the slots; a reading overwrites only the indexes it
// reads, and nothing outside the slots is ever written or read.
class ArchiveStore {
public:
    static constexpr int kSlots = 65536;

    ArchiveStore();

    static bool holdsIndex(int index) { return index >= 0 && index < kSlots; }
    // Whether the indexes first .. first + count - 1 all have slots.
    static bool holdsRun(int first, int count);

    // False, and nothing stored, for an index without a slot.
    bool put(int index, const ArchiveRecord& record);
    // The slot of `index`, or nullptr when there is none.
    const ArchiveRecord* at(int index) const;
    // The slots first .. first + count - 1; empty when the run does not fit.
    std::span<const ArchiveRecord> run(int first, int count) const;

private:
    std::vector<ArchiveRecord> slots_;
};
