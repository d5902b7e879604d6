#pragma once

#include "archive/ArchiveReadingReport.h"
#include "cli/ArchiveProgress.h"
#include "cli/CollectingReport.h"
#include "cli/StopRequest.h"
#include "link/LinkWaits.h"

#include <QString>

// An archive reading as the command line follows it: progress on the error
// stream, the window's messages kept for the meter's outcome, Ctrl-C as the
// abort button. The pauses between serial requests wait on the link's waits,
// so the event loop (and with it the Ctrl-C poll) keeps running.
class ArchiveReadingOutput : public ArchiveReadingReport {
public:
    ArchiveReadingOutput(const QString& meter, ArchiveProgress& progress, StopRequest& stop, LinkWaits& waits);

    void status(const QString& text) override { texts_.status(text); }
    void message(const QString& text) override { texts_.message(text); }
    void readingStarted() override { }
    void progress(int recordsRead, int recordsWanted) override;
    bool abortRequested() override;
    bool pause(int ms) override;
    void readingEnded() override;

    const CollectingReport& texts() const { return texts_; }

private:
    QString meter_;
    ArchiveProgress& progress_;
    StopRequest& stop_;
    LinkWaits& waits_;
    CollectingReport texts_;
    bool begun_ = false;
    int read_ = 0;
};
