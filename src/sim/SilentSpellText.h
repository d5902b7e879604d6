// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sim/FaultPlan.h"

#include <QString>

#include <optional>
#include <vector>

namespace sim {

// The longest duration a silence names: a month, far past any run, and far from overflowing.
inline constexpr std::int64_t kMaxSpellMs = 31LL * 24 * 3600 * 1000;

// "250" or "250ms", "2s", "1.5s", "5m", "1h": milliseconds from 0 to kMaxSpellMs.
std::optional<std::int64_t> ParseDurationMs(const QString& text, QString* error);

// "MEMBERS:FROM+FOR", e.g. "3,7-9:30s+5m": members 3, 7, 8 and 9 of a fleet of
// `memberCount` silent from 30 s after the start for 5 minutes. FOR is more than 0.
std::optional<std::vector<SilentSpell>> ParseSilentSpells(const QString& text, int memberCount, QString* error);

} // namespace sim
