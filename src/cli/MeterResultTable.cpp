// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MeterResultTable.h"

#include <array>

namespace {

// One row per MeterResult, placed at the index of its enum value, so NotStarted sits at index 5.
// Stopped and NotStarted share an exit code and store outcome but are counted apart, and only
// NotStarted has turnBegan false.
constexpr std::array<MeterResultRow, 6> kRows { {
    { MeterResult::Read, "read", "прочитан", ExitCode::AllRead, RunOutcome::Read, SummaryCount::Read, true, false },
    { MeterResult::NotConnected, "not_connected", "нет соединения", ExitCode::NotConnected, RunOutcome::NotConnected,
        SummaryCount::Failed, true, true },
    { MeterResult::InstrumentFailed, "instrument_failed", "ошибка обмена", ExitCode::InstrumentFailed,
        RunOutcome::InstrumentFailed, SummaryCount::Failed, true, false },
    { MeterResult::WriteFailed, "write_failed", "ошибка записи", ExitCode::WriteFailed, RunOutcome::WriteFailed,
        SummaryCount::Failed, true, true },
    { MeterResult::Stopped, "stopped", "прерван", ExitCode::Stopped, RunOutcome::Stopped, SummaryCount::Stopped, true,
        false },
    { MeterResult::NotStarted, "not_started", "не опрошен", ExitCode::Stopped, RunOutcome::Stopped,
        SummaryCount::NotStarted, false, false },
} };

// Runs at compile time. Each row must hold the result whose value equals its index, so a row that
// is missing or out of order stops the build.
constexpr bool InEnumOrder()
{
    for (std::size_t i = 0; i < kRows.size(); ++i)
        if (static_cast<std::size_t>(kRows[i].result) != i) return false;
    return true;
}
static_assert(InEnumOrder(), "one row per MeterResult, in its order");

} // namespace

std::span<const MeterResultRow> MeterResultRows()
{
    return kRows;
}

const MeterResultRow& MeterResultRowOf(MeterResult result)
{
    // The enum's value is used directly as the row index; the static_assert keeps that lookup
    // exact.
    const auto index = static_cast<std::size_t>(result);
    // An out-of-range value (a cast gone wrong) reads as a failed exchange, as the switches once did.
    return index < kRows.size() ? kRows[index] : kRows[static_cast<std::size_t>(MeterResult::InstrumentFailed)];
}

QString MeterResultText(MeterResult result)
{
    // The person-facing text is Cyrillic, stored as UTF-8.
    return QString::fromUtf8(MeterResultRowOf(result).text);
}

QString MeterResultKey(MeterResult result)
{
    // Keys are plain ASCII, so Latin-1 decoding gives the same characters.
    return QString::fromLatin1(MeterResultRowOf(result).key);
}
