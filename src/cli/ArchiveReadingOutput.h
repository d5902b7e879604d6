// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveReadingReport.h"
#include "cli/ReadingProgress.h"
#include "cli/CollectingReport.h"
#include "cli/StopRequest.h"

#include <QString>

// An archive reading as the command line follows it: progress on the error
// stream, the window's messages kept for the meter's outcome, Ctrl-C as the
// abort button.
class ArchiveReadingOutput : public ArchiveReadingReport {
public:
    ArchiveReadingOutput(const QString& meter, ReadingProgress& progress, StopRequest& stop);

    void status(const QString& text) override { texts_.status(text); }
    void message(const QString& text) override { texts_.message(text); }
    void readingStarted() override { }
    void progress(int recordsRead, int recordsWanted) override;
    bool abortRequested() override;
    void readingEnded() override;

    const CollectingReport& texts() const { return texts_; }

private:
    QString meter_;
    ReadingProgress& progress_;
    StopRequest& stop_;
    CollectingReport texts_;
    bool begun_ = false;
    int read_ = 0;
};
