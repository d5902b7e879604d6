// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ArchiveReadingOutput.h"


ArchiveReadingOutput::ArchiveReadingOutput(const QString& meter, ReadingProgress& progress, StopRequest& stop)
    : meter_(meter)
    , progress_(progress)
    , stop_(stop)
{
}

// The first call opens the progress display with the wanted count. Every call keeps the count
// read, so readingEnded can close the display with the last one.
void ArchiveReadingOutput::progress(int recordsRead, int recordsWanted)
{
    read_ = recordsRead;
    if (!begun_) {
        begun_ = true;
        progress_.begin(meter_, recordsWanted);
    }
    progress_.advance(recordsRead);
}

bool ArchiveReadingOutput::abortRequested()
{
    // A Ctrl-C reaches the request while the exchanges wait.
    return stop_.requested();
}

void ArchiveReadingOutput::readingEnded()
{
    // If no progress call ever came, nothing was begun. Ending is then skipped, which keeps begin
    // and end paired.
    if (begun_) progress_.end(read_);
}
