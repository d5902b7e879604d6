// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/RtuFramer.h"

namespace sim {

RtuFramer::RtuFramer(int silenceGapMs, int incompleteGapMs, QObject* parent)
    : QObject(parent)
    , silenceGapMs_(silenceGapMs)
    , incompleteGapMs_(incompleteGapMs)
{
    // Restarted on every feed, the single shot measures the silence since the last bytes came.
    silence_.setSingleShot(true);
    silence_.setTimerType(Qt::PreciseTimer);
    connect(&silence_, &QTimer::timeout, this, &RtuFramer::endAtSilence);
}

void RtuFramer::feed(const QByteArray& bytes)
{
    for (const QByteArray& frame : cutter_.feed(bytes))
        emit frameReady(frame);
    // A fragment still owed bytes of a known length waits incompleteGapMs, anything else the
    // ordinary gap. With nothing pending the timer stops, so a stale timeout cannot end a later
    // frame.
    if (cutter_.hasPending())
        silence_.start(cutter_.awaitsMore() ? incompleteGapMs_ : silenceGapMs_);
    else
        silence_.stop();
}

void RtuFramer::endAtSilence()
{
    const QByteArray frame = cutter_.endAtSilence();
    // An empty frame (after an overflow, or nothing buffered) is not passed on.
    if (!frame.isEmpty()) emit frameReady(frame);
}

} // namespace sim
