// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The main window's three status panels: 0 the connection, 1 the running
// operation and its outcome, 2 the progress of the current exchange.
class StatusPanels {
public:
    virtual ~StatusPanels() = default;
    virtual void setPanelText(int panel, const QString& text) = 0;
    virtual QString panelText(int panel) const = 0;
};
