#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>

namespace sim {

// Cuts the bytes of a serial line into request frames. A frame ends when its length,
// known from the function code, is complete, or else at a pause in the line.
class RtuFramer : public QObject {
    Q_OBJECT
public:
    explicit RtuFramer(int silenceGapMs, QObject* parent = nullptr);

    void feed(const QByteArray& bytes);

    // The full request length for the bytes seen so far: 0 while more bytes are needed to
    // tell, -1 for a function whose requests have no known length.
    static int ExpectedRequestLength(const QByteArray& start);

signals:
    void frameReady(const QByteArray& frame);

private:
    void endAtSilence();

    QByteArray buffer_;
    QTimer silence_;
};

} // namespace sim
