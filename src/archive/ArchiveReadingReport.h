// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/OperationReport.h"

// Where an archive reading tells how it goes and learns what the operator
// wants. The window shows the status in panel 1, the messages in boxes and the
// progress in its bar; a command-line reader prints them.
class ArchiveReadingReport : public OperationReport {
public:
    // The number was accepted and the exchanges begin: the window disables its
    // controls in their order and clears an earlier abort request.
    virtual void readingStarted() = 0;
    // Records stored so far of the records this reading asks for.
    virtual void progress(int recordsRead, int recordsWanted) = 0;
    // Asked before every attempt and after each pause: a click on an abort
    // button, or Ctrl-C, stops the reading there.
    virtual bool abortRequested() = 0;
    // The exchanges are over: the window enables its controls again in the same
    // order and resets the progress. The report, if any, is written after this.
    virtual void readingEnded() = 0;
};
