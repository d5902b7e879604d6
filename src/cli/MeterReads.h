#pragma once

#include "cli/ArchiveProgress.h"
#include "cli/MeterOutcome.h"
#include "cli/ReadOptions.h"
#include "cli/StopRequest.h"
#include "link/Exchange.h"
#include "link/LinkWaits.h"

#include <QChar>
#include <QString>

// Everything a subcommand needs once the meter is connected.
struct ReadContext {
    Exchange& exchange;
    LinkWaits& waits; // the pauses between archive requests
    const MeterTarget& meter;
    QString outputDir;
    ArchiveProgress& progress;
    StopRequest& stop;
    QChar decimalPoint; // for the texts; the window takes it from the user's locale
};

// Runs the subcommand's operations in the window's order, with its texts.
MeterOutcome RunRead(const ReadRequest& request, ReadContext& context);
