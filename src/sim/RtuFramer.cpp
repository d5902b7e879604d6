#include "sim/RtuFramer.h"

namespace sim {

RtuFramer::RtuFramer(int silenceGapMs, QObject* parent)
    : QObject(parent)
{
    silence_.setSingleShot(true);
    silence_.setInterval(silenceGapMs);
    connect(&silence_, &QTimer::timeout, this, &RtuFramer::endAtSilence);
}

void RtuFramer::feed(const QByteArray& bytes)
{
    for (const QByteArray& frame : cutter_.feed(bytes))
        emit frameReady(frame);
    if (cutter_.hasPending())
        silence_.start();
    else
        silence_.stop();
}

void RtuFramer::endAtSilence()
{
    const QByteArray frame = cutter_.endAtSilence();
    if (!frame.isEmpty()) emit frameReady(frame);
}

} // namespace sim
