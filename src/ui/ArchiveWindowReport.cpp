// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ArchiveWindowReport.h"

#include "ui/ArchiveProgress.h"

// Carries an archive reading's start, progress and end to the main window: the start disables the
// controls, clears the abort flag and shows an empty bar, and the end enables the controls and
// hides the bar.
ArchiveWindowReport::ArchiveWindowReport(
    StatusPanels& panels, std::vector<QWidget*> controls, bool& abortRequested, ArchiveProgress& progress)
    : window_(panels)
    , controls_(controls.begin(), controls.end())
    , abortRequested_(abortRequested)
    , progress_(progress)
{
}

void ArchiveWindowReport::readingStarted()
{
    setControlsEnabled(false);
    abortRequested_ = false;
    progress_.show(0, 1);
}

void ArchiveWindowReport::progress(int recordsRead, int recordsWanted)
{
    progress_.show(recordsRead, recordsWanted);
}

void ArchiveWindowReport::readingEnded()
{
    setControlsEnabled(true);
    progress_.reset();
}

void ArchiveWindowReport::setControlsEnabled(bool enabled)
{
    // A control destroyed while the reading ran reads as null through QPointer and is skipped.
    for (const QPointer<QWidget>& control : controls_)
        if (control) control->setEnabled(enabled);
}
