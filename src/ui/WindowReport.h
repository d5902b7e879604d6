// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/StatusPanels.h"
#include "instrument/OperationReport.h"
#include "ui/MessageBox.h"

// An operation's texts as the main window shows them: the status in panel 1,
// a message in the simple message box.
class WindowReport : public OperationReport {
public:
    explicit WindowReport(StatusPanels& panels)
        : panels_(panels)
    {
    }
    void status(const QString& text) override { panels_.setPanelText(1, text); }
    void message(const QString& text) override { ShowMessage(text); }

private:
    StatusPanels& panels_;
};
