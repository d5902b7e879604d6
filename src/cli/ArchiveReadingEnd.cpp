// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ArchiveReadingEnd.h"

#include "archive/ArchiveReportFile.h"
#include "cli/RetryWorth.h"

// Only Completed returns true. Every other end sets `outcome.result` and returns false. Aborted
// and Interrupted also depend on the shared stop request.
bool ArchiveReadingCompleted(ArchiveReadEnd end, const OperationOutcome& failure, const ArchiveReadingOutput& output,
    const StopRequest& stop, MeterOutcome& outcome)
{
    switch (end) {
    case ArchiveReadEnd::Completed:
        return true;
    case ArchiveReadEnd::Aborted:
        // Aborted arises when abortRequested answered yes, and in ArchiveReadingOutput that is the
        // stop request. So it is Stopped, with no message and no retry.
        outcome.result = MeterResult::Stopped;
        return false;
    case ArchiveReadEnd::Interrupted:
        // A closed line under a Ctrl-C is the stop, not the line's fault.
        outcome.result = stop.requested() ? MeterResult::Stopped : MeterResult::InstrumentFailed;
        outcome.message = output.texts().joinedMessages();
        // A retry is offered only when no stop was requested and LineFailed judges the exchange's
        // failure.
        outcome.worthRetrying = !stop.requested() && LineFailed(failure);
        return false;
    case ArchiveReadEnd::Failed:
    // NotANumber gets the same handling as Failed: InstrumentFailed, the collected messages, and a
    // retry decided by LineFailed alone.
    case ArchiveReadEnd::NotANumber:
        outcome.result = MeterResult::InstrumentFailed;
        outcome.message = output.texts().joinedMessages();
        outcome.worthRetrying = LineFailed(failure);
        return false;
    }
    // Reached only for a value outside the listed enumerators. It counts as not completed and
    // leaves `outcome` untouched.
    return false;
}

bool WriteArchiveReportInto(ArchiveKind kind, const ArchiveStore& records, int start, int count,
    const CurrentData& data, const QString& outputDir, MeterOutcome& outcome)
{
    // The serial number and both decimal counts in the report's header come from `data`, not from
    // `records`.
    const ArchiveReportSettings settings { data.SerialNumber, data.ForwardDecimals, data.ReverseDecimals };
    const ArchiveReportResult saved = WriteArchiveReport(kind, records, start, count, settings, outputDir);
    if (!saved.saved()) {
        outcome.result = MeterResult::WriteFailed;
        outcome.message = ArchiveReportFailureMessage(saved);
        return false;
    }
    // On success only the file path is appended. `outcome.result` stays as the caller set it.
    outcome.files << saved.filePath;
    return true;
}
