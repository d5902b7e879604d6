#include "ui/ArchiveWindowReport.h"

#include "ui/ArchiveProgress.h"

#include <QCoreApplication>

ArchiveWindowReport::ArchiveWindowReport(StatusPanels& panels, std::vector<QWidget*> controls, bool& abortRequested,
    LinkWaits& waits, ArchiveProgress& progress)
    : window_(panels)
    , controls_(controls.begin(), controls.end())
    , abortRequested_(abortRequested)
    , waits_(waits)
    , ticket_(waits.ticket())
    , progress_(progress)
{
}

void ArchiveWindowReport::readingStarted()
{
    setControlsEnabled(false);
    abortRequested_ = false;
    ticket_ = waits_.ticket();
    progress_.show(0, 1);
}

void ArchiveWindowReport::progress(int recordsRead, int recordsWanted)
{
    progress_.show(recordsRead, recordsWanted);
}

bool ArchiveWindowReport::abortRequested()
{
    // A click on an abort button has run inside the last exchange's wait.
    return abortRequested_ || waits_.expired(ticket_);
}

bool ArchiveWindowReport::pause(int ms)
{
    return waits_.pause(ticket_, ms) != LinkWaits::End::Aborted;
}

void ArchiveWindowReport::readingEnded()
{
    // Events still queued (a late click) run before the controls come back.
    QCoreApplication::processEvents();
    setControlsEnabled(true);
    progress_.reset();
}

void ArchiveWindowReport::setControlsEnabled(bool enabled)
{
    for (const QPointer<QWidget>& control : controls_)
        if (control) control->setEnabled(enabled);
}
