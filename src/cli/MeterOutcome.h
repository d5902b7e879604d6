// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/ReadingFields.h"

#include <QDateTime>
#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <optional>

// How one meter's turn ended.
enum class MeterResult {
    Read,
    NotConnected, // the line, socket or modem could not be opened
    InstrumentFailed, // no answer or a wrong one
    WriteFailed, // a report or the meter's folder could not be written
    Stopped, // Ctrl-C came during this meter's turn
    NotStarted, // Ctrl-C came before this meter's turn
};

struct MeterOutcome {
    MeterResult result = MeterResult::NotStarted;
    QString message; // the system's reason or the window's message
    int records = 0; // archive records read
    QStringList files; // reports written
    ReadingFields values;
    QJsonArray archiveRecords; // with archive --json-records (or --mqtt), the records read
    std::optional<int> serialNumber; // the instrument's, once its current data was read
    // The line failed (no answer, a garbled or lost reply, no connection), not
    // the instrument's refusal or the run's own setup: asking again later in
    // the round may well succeed.
    bool worthRetrying = false;
};

// One row of the summary.
struct MeterSummary {
    QString name;
    MeterOutcome outcome;
    double seconds = 0;
    int position = 0; // in the --targets file, from 0
    QDateTime startedAt; // the computer's clock when the meter's turn began; invalid when it never began
    int attempts = 0; // turns the meter had in the run: 1, more with --retry
};
