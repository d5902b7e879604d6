// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/MeterStore.h"

#include "store/SqlValues.h"
#include "store/StoreConnection.h"

#include <QSqlQuery>
#include <QSysInfo>

namespace {

// The column order is fixed: RunFromRow reads these columns by position 0 to 13, so this list and
// RunFromRow must change together.
const QString kRunColumns
    = QStringLiteral("id, meter_id, target_name, host, operation, started_at, ended_at, outcome, message, records_read,"
                     " records_stored, records_unchanged, conflicts, bad_records");

// OutcomeFromName searches only these outcomes. An outcome that RunOutcomeName can name but that
// is left out of this list would be read back as Running.
const RunOutcome kOutcomes[] = { RunOutcome::Running, RunOutcome::Read, RunOutcome::NotConnected,
    RunOutcome::InstrumentFailed, RunOutcome::WriteFailed, RunOutcome::Stopped };

// Reverses RunOutcomeName by comparing against each outcome's name in turn. An unknown name, or a
// NULL column (toString gives an empty string), reads as Running.
RunOutcome OutcomeFromName(const QString& name)
{
    for (RunOutcome outcome : kOutcomes)
        if (RunOutcomeName(outcome) == name) return outcome;
    return RunOutcome::Running;
}

// The four fixed operation names are tried first. Any other text is taken as Archive, and
// run.archive is set only when the text equals "archive-" followed by a kind's name. For any other
// text, archive keeps whatever value the RunRecord already had.
void OperationFromName(const QString& name, RunRecord& run)
{
    for (RunOperation operation :
        { RunOperation::Current, RunOperation::Clock, RunOperation::Config, RunOperation::CommParams })
        if (RunOperationName(operation, std::nullopt) == name) {
            run.operation = operation;
            return;
        }
    run.operation = RunOperation::Archive;
    for (ArchiveKind kind : { ArchiveKind::Hourly, ArchiveKind::Daily, ArchiveKind::Monthly })
        if (RunOperationName(RunOperation::Archive, kind) == name) run.archive = kind;
}

// Column positions follow kRunColumns. A NULL meter_id or ended_at leaves that member as the
// default-constructed RunRecord holds it, so a run still in progress or never bound to a meter
// keeps it unset.
RunRecord RunFromRow(const QSqlQuery& query)
{
    RunRecord run;
    run.id = RunId { query.value(0).toLongLong() };
    if (!query.value(1).isNull()) run.meter = MeterId { query.value(1).toLongLong() };
    run.targetName = query.value(2).toString();
    run.host = query.value(3).toString();
    OperationFromName(query.value(4).toString(), run);
    run.startedAt = SqlValues::FromUtcText(query.value(5));
    if (!query.value(6).isNull()) run.endedAt = SqlValues::FromUtcText(query.value(6));
    run.outcome = OutcomeFromName(query.value(7).toString());
    run.message = query.value(8).toString();
    run.recordsRead = query.value(9).toInt();
    run.recordsStored = query.value(10).toInt();
    run.recordsUnchanged = query.value(11).toInt();
    run.conflicts = query.value(12).toInt();
    run.badRecords = query.value(13).toInt();
    return run;
}

} // namespace

// These texts are what the operation column stores and what OperationFromName matches. An archive
// run with no kind given is named as hourly, e.g. "archive-" plus ArchiveKindName(Hourly).
QString RunOperationName(RunOperation operation, std::optional<ArchiveKind> archive)
{
    switch (operation) {
    case RunOperation::Current:
        return QStringLiteral("current");
    case RunOperation::Clock:
        return QStringLiteral("clock");
    case RunOperation::Config:
        return QStringLiteral("config");
    case RunOperation::CommParams:
        return QStringLiteral("comm");
    case RunOperation::Archive:
        return QStringLiteral("archive-") + ArchiveKindName(archive.value_or(ArchiveKind::Hourly));
    }
    // Reached only for a value outside the listed enumerators.
    return QStringLiteral("current");
}

// These texts are stored in the outcome column. kLastRuns in the watch queries matches the literal
// 'read', so renaming Read also needs that query changed.
QString RunOutcomeName(RunOutcome outcome)
{
    switch (outcome) {
    case RunOutcome::Running:
        return QStringLiteral("running");
    case RunOutcome::Read:
        return QStringLiteral("read");
    case RunOutcome::NotConnected:
        return QStringLiteral("not-connected");
    case RunOutcome::InstrumentFailed:
        return QStringLiteral("instrument-failed");
    case RunOutcome::WriteFailed:
        return QStringLiteral("write-failed");
    case RunOutcome::Stopped:
        return QStringLiteral("stopped");
    }
    return QStringLiteral("running");
}

// Opens a run as "running" with this computer's host name. An empty target name or link is bound
// as NULL through SqlValues::Text. meter_id is left NULL for setRunMeter to fill, and a target
// name whose runs all keep it NULL is what watchedMeters lists as never bound.
StoreResult<RunId> MeterStore::beginRun(const RunStart& start)
{
    const QString text
        = QStringLiteral("INSERT INTO reading_runs (target_name, host, operation, started_at, outcome, link)"
                         " VALUES (?, ?, ?, ?, ?, ?) RETURNING id");
    QSqlQuery* query = nullptr;
    if (StoreError error = connection_->run(text,
            { SqlValues::Text(start.targetName), SqlValues::Text(QSysInfo::machineHostName()),
                RunOperationName(start.operation, start.archive), SqlValues::UtcText(start.startedAt),
                RunOutcomeName(RunOutcome::Running), SqlValues::Text(start.link) },
            query);
        Failed(error))
        return StoreResult<RunId>::failed(error);
    // The id comes back as a result row of the cached INSERT statement through RETURNING.
    const bool found = query->next();
    const RunId id { found ? query->value(0).toLongLong() : 0 };
    // The statement is cached by its text, so it is finished before returning; otherwise the next
    // beginRun would reuse a query that is still active.
    query->finish();
    // An INSERT that succeeds but returns no row is reported as Failed, with the statement's text
    // as the detail.
    if (!found) return StoreResult<RunId>::failed(connection_->problem(StoreProblem::Failed, text));
    return { id, {} };
}

// An id that matches no run updates nothing, and the call still succeeds.
StoreResult<Done> MeterStore::setRunMeter(RunId run, MeterId meter)
{
    const StoreError error = connection_->run(
        QStringLiteral("UPDATE reading_runs SET meter_id = ? WHERE id = ?"), { meter.value, run.value });
    if (Failed(error)) return StoreResult<Done>::failed(error);
    return { Done {}, {} };
}

// Sets the end time, outcome, message and records_read. Of the counters, only records_read is
// written by this statement; records_stored, records_unchanged, conflicts and bad_records are left
// as they are.
StoreResult<Done> MeterStore::finishRun(RunId run, const RunEnd& end)
{
    const StoreError error = connection_->run(
        QStringLiteral("UPDATE reading_runs SET ended_at = ?, outcome = ?, message = ?, records_read = ? WHERE id = ?"),
        { SqlValues::UtcText(end.endedAt), RunOutcomeName(end.outcome), SqlValues::Text(end.message), end.recordsRead,
            run.value });
    if (Failed(error)) return StoreResult<Done>::failed(error);
    return { Done {}, {} };
}

// Reads one run by id. The query is finished before returning, whether or not a row was found.
StoreResult<RunRecord> MeterStore::run(RunId run)
{
    QSqlQuery* query = nullptr;
    if (StoreError error = connection_->run(
            QStringLiteral("SELECT %1 FROM reading_runs WHERE id = ?").arg(kRunColumns), { run.value }, query);
        Failed(error))
        return StoreResult<RunRecord>::failed(error);
    const bool found = query->next();
    RunRecord record = found ? RunFromRow(*query) : RunRecord {};
    query->finish();
    // A missing id is reported as Failed, and the detail text carries the run's id.
    if (!found)
        return StoreResult<RunRecord>::failed(
            connection_->problem(StoreProblem::Failed, QStringLiteral("нет запуска %1").arg(run.value)));
    return { record, {} };
}

// Returns up to limit runs, the latest started first. Runs that started at the same time are
// ordered by higher id first, so the order stays stable from one call to the next.
StoreResult<std::vector<RunRecord>> MeterStore::recentRuns(int limit)
{
    QSqlQuery* query = nullptr;
    if (StoreError error = connection_->run(
            QStringLiteral("SELECT %1 FROM reading_runs ORDER BY started_at DESC, id DESC LIMIT ?").arg(kRunColumns),
            { limit }, query);
        Failed(error))
        return StoreResult<std::vector<RunRecord>>::failed(error);
    std::vector<RunRecord> runs;
    while (query->next())
        runs.push_back(RunFromRow(*query));
    query->finish();
    return { std::move(runs), {} };
}
