// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/FrameObserver.h"

#include <QDateTime>

qint64 FrameObservers::currentTime()
{
    return QDateTime::currentMSecsSinceEpoch();
}

void FrameObservers::tellAll(const FrameRecord& frame) const
{
    // One observer (a monitor, a trace) is told straight away: nothing touches
    // the list after its call, so it may detach itself or attach another.
    if (observers_.size() == 1) {
        observers_.front()->frameSeen(frame);
        return;
    }
    // Several are told from a copy, so any of them may detach itself or another while it is told.
    const std::vector<FrameObserver*> observers = observers_;
    for (FrameObserver* observer : observers)
        observer->frameSeen(frame);
}
