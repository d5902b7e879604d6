// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/MeterStats.h"

#include <QStringList>

namespace sim {

// Adds each of the thirteen counters of `other` to this one's, so totals over several instruments,
// or a group's own counts, can be built by repeated +=; a counter missing from this list would
// stay out of every such total.
MeterStats& MeterStats::operator+=(const MeterStats& other)
{
    requests += other.requests;
    replies += other.replies;
    drops += other.drops;
    late += other.late;
    splits += other.splits;
    wrongTransactionIds += other.wrongTransactionIds;
    wrongUnitIds += other.wrongUnitIds;
    wrongLengths += other.wrongLengths;
    badCrcs += other.badCrcs;
    exceptions += other.exceptions;
    overlaps += other.overlaps;
    badFrames += other.badFrames;
    silenced += other.silenced;
    return *this;
}

QString MeterStats::line() const
{
    // The table fixes the printed order and the keys, which are shorter than some member names
    // (wrongTid for wrongTransactionIds).
    const std::pair<const char*, std::uint64_t> fields[] = {
        { "requests", requests },
        { "replies", replies },
        { "drops", drops },
        { "late", late },
        { "splits", splits },
        { "wrongTid", wrongTransactionIds },
        { "wrongUnit", wrongUnitIds },
        { "wrongLength", wrongLengths },
        { "badCrc", badCrcs },
        { "exceptions", exceptions },
        { "overlaps", overlaps },
        { "badFrames", badFrames },
        { "silenced", silenced },
    };
    QStringList parts;
    // Each pair becomes "key=value", such as "drops=1", and the parts are joined by single spaces
    // with none at either end.
    for (const auto& [key, value] : fields)
        parts.append(QStringLiteral("%1=%2").arg(QLatin1String(key)).arg(value));
    return parts.join(QLatin1Char(' '));
}

} // namespace sim
