// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/ArchiveStore.h"

// All 65536 slots are allocated up front as zero records, so put and at never resize.
ArchiveStore::ArchiveStore()
    : slots_(kSlots)
{
}

bool ArchiveStore::holdsRun(int first, int count)
{
    // Comparing count with kSlots - first avoids the overflow of first + count. first == kSlots
    // with count 0 is an empty run that fits.
    return first >= 0 && count >= 0 && first <= kSlots && count <= kSlots - first;
}

bool ArchiveStore::put(int index, const ArchiveRecord& record)
{
    if (!holdsIndex(index)) return false;
    // Overwrites whatever an earlier reading of any archive left in this slot.
    slots_[static_cast<std::size_t>(index)] = record;
    return true;
}

const ArchiveRecord* ArchiveStore::at(int index) const
{
    return holdsIndex(index) ? &slots_[static_cast<std::size_t>(index)] : nullptr;
}

std::span<const ArchiveRecord> ArchiveStore::run(int first, int count) const
{
    if (!holdsRun(first, count)) return {};
    // holdsRun has already checked the bounds, so subspan stays inside the vector.
    return std::span<const ArchiveRecord>(slots_).subspan(
        static_cast<std::size_t>(first), static_cast<std::size_t>(count));
}
