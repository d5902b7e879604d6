// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Mirat_Modbus.h"
#include "ui/TrafficMonitor.h"

TrafficMonitor* TForm1::trafficMonitor() const
{
    return trafficMonitor_;
}

void TForm1::TrafficMonitorClick()
{
    // Made and given the link once. watch attaches only when shown, and the show() below does
    // that.
    if (!trafficMonitor_) {
        trafficMonitor_ = new TrafficMonitor(this);
        trafficMonitor_->watch(state_.Link);
    }
    trafficMonitor_->show();
    trafficMonitor_->raise();
    trafficMonitor_->activateWindow();
}
