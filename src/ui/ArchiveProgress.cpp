// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/ArchiveProgress.h"

#include <QProgressBar>

#include <algorithm>

// Moves an archive reading's progress bar at most once per interval, except at the edges; reset
// hides the bar and restarts the throttle.
ArchiveProgress::ArchiveProgress(QProgressBar& bar, int intervalMs)
    : bar_(bar)
    , intervalMs_(intervalMs)
{
}

void ArchiveProgress::show(int recordsRead, int recordsWanted)
{
    const int wanted = std::max(recordsWanted, 1);
    // A new wanted count changes the maximum and counts as an edge; zero wanted gives a maximum of
    // 1, so show(0, 0) draws 0 of 1.
    const bool edge = recordsRead <= 0 || recordsRead >= recordsWanted || bar_.maximum() != wanted;
    if (!edge && sinceShown_.isValid() && sinceShown_.elapsed() < intervalMs_) return;
    bar_.setMaximum(wanted);
    bar_.setValue(std::clamp(recordsRead, 0, wanted));
    bar_.setVisible(true);
    sinceShown_.start();
}

void ArchiveProgress::reset()
{
    bar_.reset();
    // An empty bar beside an idle window would look like a stuck reading.
    bar_.setVisible(false);
    sinceShown_.invalidate();
}
