// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/FrameObserver.h"

#include <QDateTime>

qint64 FrameObservers::currentTime()
{
    return QDateTime::currentMSecsSinceEpoch();
}

void FrameObservers::tellAll(const FrameRecord& frame) const
{
    // A copy, so an observer may detach itself while it is told.
    const std::vector<FrameObserver*> observers = observers_;
    for (FrameObserver* observer : observers)
        observer->frameSeen(frame);
}
