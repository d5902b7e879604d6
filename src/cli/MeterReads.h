// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/MeterOutcome.h"
#include "cli/ReadOptions.h"
#include "cli/ReadingProgress.h"
#include "cli/StopRequest.h"
#include "cli/StoreSession.h"
#include "link/Exchange.h"

#include <QChar>
#include <QString>

// Everything a subcommand needs once the meter is connected.
struct ReadContext {
    Exchange& exchange;
    const MeterTarget& meter;
    QString outputDir;
    ReadingProgress& progress;
    StopRequest& stop;
    QChar decimalPoint; // for the texts; the window takes it from the user's locale
    StoreTurn* store = nullptr; // --db: where the readings are kept
};

// Runs the subcommand's operations in the window's order, with its texts.
// The request and the context must live until the task ends.
Task<MeterOutcome> RunRead(const ReadRequest& request, ReadContext& context);
