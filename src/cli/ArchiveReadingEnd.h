// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveKind.h"
#include "archive/ArchiveReader.h"
#include "archive/ArchiveStore.h"
#include "cli/ArchiveReadingOutput.h"
#include "cli/MeterOutcome.h"
#include "cli/StopRequest.h"
#include "instrument/CurrentData.h"
#include "instrument/OperationResult.h"

#include <QString>

// What both archive readings (into a report, into the store) make of how the
// reading ended. Returns true when it ran to its end; else `outcome` says why
// not: stopped, or the exchange's failure with the window's messages and
// whether asking again later may succeed.
bool ArchiveReadingCompleted(ArchiveReadEnd end, const OperationOutcome& failure, const ArchiveReadingOutput& output,
    const StopRequest& stop, MeterOutcome& outcome);

// The window's report of `count` records of `records` from `start`, oldest
// first, put in place whole. Adds the file to `outcome`, or ends it as
// WriteFailed with why; returns whether the report was written.
bool WriteArchiveReportInto(ArchiveKind kind, const ArchiveStore& records, int start, int count,
    const CurrentData& data, const QString& outputDir, MeterOutcome& outcome);
