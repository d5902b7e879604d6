#pragma once

#include "cli/MeterOutcome.h"

#include <QJsonObject>
#include <QString>

#include <vector>

// --json for programs: one object a line (JSON Lines), so a consumer can take
// each meter as it finishes. A meter's object has the same keys whether it is
// the one meter of a run or one of a --targets file:
//   {"type": "meter", "meter", "position", "result" (a stable code),
//    "result_text", "message", "started_at" (ISO 8601 with the zone, absent
//    for a meter that never began), "duration_ms", "records_read", "files",
//    "values", and for an archive "records": the records read, oldest first}
// A --targets run ends with one summary object:
//   {"type": "summary", "meters", "read", "failed", "stopped", "not_started",
//    "records_read", "duration_ms", "exit_code"}
QJsonObject MeterJson(const MeterSummary& row);
QJsonObject SummaryJson(const std::vector<MeterSummary>& rows, qint64 durationMs, int exitCode);

// The object as one line of compact JSON, with its line end.
QString JsonLine(const QJsonObject& object);
inline QString MeterJsonLine(const MeterSummary& row)
{
    return JsonLine(MeterJson(row));
}
