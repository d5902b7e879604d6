// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/ExitCode.h"
#include "cli/MeterOutcome.h"
#include "store/StoreValues.h"

#include <QString>

#include <span>

// Where the --json summary line counts a meter.
enum class SummaryCount { Read, Failed, Stopped, NotStarted };

// Everything that follows from how a meter's turn ended, in one row: a new
// result is one new row, and no switch elsewhere can forget it.
struct MeterResultRow {
    MeterResult result;
    const char* key; // for programs (the JSON "result"): "read", "not_connected"
    const char* text; // UTF-8, for people (the summary's Результат): "прочитан", "нет соединения"
    ExitCode exitCode; // of a run of this one meter
    RunOutcome storeOutcome; // the meter's reading run in the store
    SummaryCount counted; // in the --json summary line
    bool turnBegan; // the meter had its turn, so the metrics show it
    bool failureReason; // the result itself is a reason of mirat_meter_failures, under its key
};

// Every result in the order of MeterResult.
std::span<const MeterResultRow> MeterResultRows();
const MeterResultRow& MeterResultRowOf(MeterResult result);

// The result word a person reads in the table: "прочитан", "нет соединения".
QString MeterResultText(MeterResult result);
// The same for programs: "read", "not_connected".
QString MeterResultKey(MeterResult result);
