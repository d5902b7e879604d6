// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sim/FaultSchedule.h"

#include <QByteArray>
#include <QObject>

#include <functional>

namespace sim {

// Where a split reply is cut: `splitAt` bytes first when set, else half the frame, which
// falls inside the PDU of every reply but the shortest. Both parts hold at least one byte.
qsizetype SplitPoint(qsizetype frameSize, int splitAt);

// Hands a reply frame to `write` as the fault choice says: after its delay, whole or in two
// parts with a pause between; then calls `done`. Only timers wait, so the event loop runs
// on meanwhile; nothing more happens once `context` is gone.
void DeliverReply(QObject* context, const QByteArray& frame, const FaultChoice& choice, int splitAt,
    std::function<void(const QByteArray&)> write, std::function<void()> done);

} // namespace sim
