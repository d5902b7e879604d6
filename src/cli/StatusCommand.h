// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/UsageError.h"
#include "store/StoreLocation.h"
#include "store/WatchedMeters.h"

#include <QDateTime>
#include <QStringList>
#include <QTextStream>

#include <variant>
#include <vector>

// mirat-read status --db STORE [--warning DURATION] [--critical DURATION] [--json]
// A check for a monitoring system (Nagios, Icinga): how fresh every meter's
// last reading is, read from the store only.
struct StatusOptions {
    StoreLocation store;
    qint64 warningSeconds = 2 * 3600;
    qint64 criticalSeconds = 6 * 3600;
    bool json = false;
};

// The states of a monitoring plugin, as its exit code.
enum class CheckState { Ok = 0, Warning = 1, Critical = 2, Unknown = 3 };

bool IsStatusCommand(const QStringList& arguments);

// "90s", "30m", "2h", "1d" in seconds; nothing for other text.
std::optional<qint64> DurationSeconds(const QString& text);

std::variant<StatusOptions, UsageError> ParseStatusOptions(const QStringList& arguments);

// The state of one meter: critical when never read, else by the age of its last reading.
CheckState MeterState(const WatchedMeter& meter, const QDateTime& now, const StatusOptions& options);

// The plugin's output: its summary line with the performance data, then a
// line a meter (or JSON Lines); the exit code is the worst meter's state.
QString StatusText(
    const std::vector<WatchedMeter>& meters, const QDateTime& now, const StatusOptions& options, CheckState& state);

// Runs the check and gives the process's exit code: 0 OK, 1 WARNING,
// 2 CRITICAL, 3 UNKNOWN (a refused command line, a store that cannot be read
// or that holds no meter).
int RunStatusCommand(const QStringList& arguments, QTextStream& out, QTextStream& err);
