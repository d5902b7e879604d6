// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sim/RtuFrameCutter.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

namespace sim {

// The frame cutter on a live line: a pause of the given length ends a frame. On a stream
// (RTU over TCP) a pause says nothing while a request's known length is still owed, so
// such a fragment waits `incompleteGapMs` before it is given up.
class RtuFramer : public QObject {
    Q_OBJECT
public:
    RtuFramer(int silenceGapMs, int incompleteGapMs, QObject* parent = nullptr);

    void feed(const QByteArray& bytes);

signals:
    void frameReady(const QByteArray& frame);

private:
    void endAtSilence();

    RtuFrameCutter cutter_;
    int silenceGapMs_;
    int incompleteGapMs_;
    QTimer silence_;
};

} // namespace sim
