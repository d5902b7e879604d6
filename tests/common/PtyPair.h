// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QSocketNotifier>
#include <QString>

#include <functional>
#include <memory>

// A pseudo-terminal pair for serial-line tests: the program opens slavePath()
// as its serial port, the test plays the far end on the master side.
class PtyPair {
public:
    PtyPair();
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isValid() const { return master_ >= 0; }
    QString slavePath() const { return slavePath_; }

    // Writes bytes from the far end.
    void send(const QByteArray& bytes);
    // Everything the program has sent so far (non-blocking).
    QByteArray drain();
    // Waits up to `ms` (running the event loop) until `count` bytes have come from the program.
    QByteArray receive(int count, int ms);

    // Calls `onBytes` with whatever the program sends, as it arrives (the far
    // end answering inside the program's own wait).
    void respond(std::function<void(const QByteArray&)> onBytes);

private:
    std::unique_ptr<QSocketNotifier> notifier_;
    int master_ = -1;
    int slaveKeepAlive_ = -1; // holds the line open so the master sees no hang-up between opens
    QString slavePath_;
};
