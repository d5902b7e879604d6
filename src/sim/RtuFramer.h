#pragma once

#include "sim/RtuFrameCutter.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

namespace sim {

// The frame cutter on a live line: a pause of the given length ends a frame.
class RtuFramer : public QObject {
    Q_OBJECT
public:
    explicit RtuFramer(int silenceGapMs, QObject* parent = nullptr);

    void feed(const QByteArray& bytes);

signals:
    void frameReady(const QByteArray& frame);

private:
    void endAtSilence();

    RtuFrameCutter cutter_;
    QTimer silence_;
};

} // namespace sim
