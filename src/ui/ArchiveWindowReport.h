// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveReadingReport.h"
#include "ui/WindowReport.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class ArchiveProgress;

// An archive reading as the main window shows it: the status in panel 1, the
// messages in boxes, the progress in its bar; the controls of the reading are
// disabled and enabled again in their order, and the abort buttons are heard
// between the attempts.
class ArchiveWindowReport : public ArchiveReadingReport {
public:
    ArchiveWindowReport(
        StatusPanels& panels, std::vector<QWidget*> controls, bool& abortRequested, ArchiveProgress& progress);

    void status(const QString& text) override { window_.status(text); }
    void message(const QString& text) override { window_.message(text); }
    void readingStarted() override;
    void progress(int recordsRead, int recordsWanted) override;
    bool abortRequested() override { return abortRequested_; }
    void readingEnded() override;

private:
    void setControlsEnabled(bool enabled);

    WindowReport window_;
    std::vector<QPointer<QWidget>> controls_;
    bool& abortRequested_;
    ArchiveProgress& progress_;
};
