// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/EventWait.h"
#include "link/LinkSession.h"

// A click on an operation's button starts it and returns to the event loop;
// the operation ends on its own later. It holds the link's operation gate
// until its last wait is over, so once the event loop sees the gate free,
// everything the operation shows is shown.
inline bool OperationEnds(const LinkSession& link, int timeoutMs = 20000)
{
    return RunEventsUntil([&link] { return !link.operationRunning(); }, timeoutMs);
}
