// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/ReplyDelivery.h"

#include <QTimer>

#include <algorithm>

namespace sim {

qsizetype SplitPoint(qsizetype frameSize, int splitAt)
{
    // With splitAt 0, a 9-byte frame is cut at 4. A splitAt of 20 is clamped to 8, so the second
    // part still holds one byte.
    const qsizetype point = splitAt > 0 ? splitAt : frameSize / 2;
    return std::clamp<qsizetype>(point, 1, std::max<qsizetype>(1, frameSize - 1));
}

void DeliverReply(QObject* context, const QByteArray& frame, const FaultChoice& choice, int splitAt,
    std::function<void(const QByteArray&)> write, std::function<void()> done)
{
    // The lambda holds its own copies of the frame, choice and callbacks, so it can still run from
    // a timer after this call has returned.
    auto go = [context, frame, choice, splitAt, write = std::move(write), done = std::move(done)] {
        // A frame under two bytes cannot be cut so that both parts hold a byte, so it goes whole.
        if (!choice.split || frame.size() < 2) {
            write(frame);
            done();
            return;
        }
        const qsizetype point = SplitPoint(frame.size(), splitAt);
        write(frame.left(point));
        QTimer::singleShot(choice.splitPauseMs, Qt::PreciseTimer, context, [rest = frame.mid(point), write, done] {
            write(rest);
            done();
        });
    };
    if (choice.delayMs > 0)
        // Precise: a coarse timer may fire early, and a late reply must not come before its time.
        QTimer::singleShot(choice.delayMs, Qt::PreciseTimer, context, std::move(go));
    else
        go();
}

} // namespace sim
