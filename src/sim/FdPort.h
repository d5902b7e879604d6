// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

namespace sim {

// A byte stream over a file descriptor (a pseudo-terminal master or a serial device),
// driven by the event loop: reads when the descriptor is readable, queues what the
// descriptor cannot take at once.
class FdPort : public QObject {
    Q_OBJECT
public:
    // Takes ownership of both descriptors; `heldOpenFd` is only kept open (see SerialLine.h).
    FdPort(int fd, int heldOpenFd, QObject* parent = nullptr);
    ~FdPort() override;

    void send(const QByteArray& bytes);

signals:
    void received(const QByteArray& bytes);

private:
    void readAvailable();
    void writePending();

    int fd_;
    int heldOpenFd_;
    QSocketNotifier* readNotifier_;
    QSocketNotifier* writeNotifier_;
    QByteArray pending_;
};

} // namespace sim
