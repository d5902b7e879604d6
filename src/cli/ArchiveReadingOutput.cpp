#include "cli/ArchiveReadingOutput.h"


ArchiveReadingOutput::ArchiveReadingOutput(
    const QString& meter, ArchiveProgress& progress, StopRequest& stop, LinkWaits& waits)
    : meter_(meter)
    , progress_(progress)
    , stop_(stop)
    , waits_(waits)
{
}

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
    // A Ctrl-C reaches the request inside the waits every exchange runs.
    return stop_.requested();
}

bool ArchiveReadingOutput::pause(int ms)
{
    return waits_.pause(waits_.ticket(), ms) != LinkWaits::End::Aborted;
}

void ArchiveReadingOutput::readingEnded()
{
    if (begun_) progress_.end(read_);
}
