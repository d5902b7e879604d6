// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/MeterOutcome.h"
#include "cli/MeterReads.h"
#include "instrument/CurrentData.h"

// An archive reading into the store (--db): from the newest record down to the
// first record the store already holds without a gap below it (or to index 0,
// or to the --count bound; --full reads it all), then the records read stored
// oldest first in one transaction, also when the reading failed or was stopped.
// With --report the window's report of the records read and the stored record
// before them is written, when the reading ran to its end.
// `data` is the current data read just before, for the record count and the decimals.
Task<MeterOutcome> ReadArchiveIntoStore(const ReadRequest& request, ReadContext& context, const CurrentData& data);
