// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/MeterOutcome.h"
#include "store/StoreValues.h"

#include <QJsonObject>
#include <QString>
#include <QTimeZone>

#include <vector>

// --json for programs: one object a line (JSON Lines), so a consumer can take
// each meter as it finishes; "type" is the first key of every object, and a
// key has one JSON type wherever it appears. A meter's object has the same
// keys whether it is the one meter of a run or one of a --targets file:
//   {"type": "meter", "meter", "position", "result" (a stable code),
//    "result_text", "message", "started_at" (ISO 8601 with the zone, absent
//    for a meter that never began), "duration_ms", "records_read", "files",
//    "values", "tags" (the free fields of its targets line, {"site": "north"};
//    {} for a meter without any)}
// It stays small whatever the archive: the records read go into the store
// (--db) or the report file, and with --json-records each goes out as a line
// of its own before its meter's, {"type": "record", "meter", "position", ...}.
// A --targets run ends with one summary object:
//   {"type": "summary", "meters", "read", "failed", "stopped", "not_started",
//    "records_read", "duration_ms", "exit_code"}
// `zone`: the zone the meter's clock keeps, which gives its local time an offset.
QJsonObject MeterJson(const MeterSummary& row, const QTimeZone& zone = {}, const MeterTags& tags = {});
QJsonObject SummaryJson(const std::vector<MeterSummary>& rows, qint64 durationMs, int exitCode);
// The lines of the records a meter's turn brought, each naming its meter.
QString RecordJsonLines(const MeterSummary& row);

// The object as one line of compact JSON, with its line end.
QString JsonLine(const QJsonObject& object);
inline QString MeterJsonLine(const MeterSummary& row, const QTimeZone& zone = {}, const MeterTags& tags = {})
{
    return JsonLine(MeterJson(row, zone, tags));
}
