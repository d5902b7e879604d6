// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/FdPort.h"

#include <QSocketNotifier>

#include <cerrno>
#include <unistd.h>

namespace sim {

FdPort::FdPort(int fd, int heldOpenFd, QObject* parent)
    : QObject(parent)
    , fd_(fd)
    , heldOpenFd_(heldOpenFd)
    , readNotifier_(new QSocketNotifier(fd, QSocketNotifier::Read, this))
    , writeNotifier_(new QSocketNotifier(fd, QSocketNotifier::Write, this))
{
    // A writable descriptor would fire this notifier continuously, so it stays off until bytes are
    // queued.
    writeNotifier_->setEnabled(false);
    connect(readNotifier_, &QSocketNotifier::activated, this, &FdPort::readAvailable);
    connect(writeNotifier_, &QSocketNotifier::activated, this, &FdPort::writePending);
}

FdPort::~FdPort()
{
    readNotifier_->setEnabled(false);
    writeNotifier_->setEnabled(false);
    ::close(fd_);
    if (heldOpenFd_ >= 0) ::close(heldOpenFd_);
}

void FdPort::send(const QByteArray& bytes)
{
    pending_.append(bytes);
    // The write is tried at once; whatever the descriptor cannot take stays queued for the write
    // notifier.
    writePending();
}

void FdPort::readAvailable()
{
    QByteArray bytes;
    char chunk[512];
    // The loop ends only at end of file, an error or would-block. The descriptor must therefore be
    // non-blocking for control to return to the event loop. Everything readable now goes out in
    // one `received`.
    for (;;) {
        const ssize_t count = ::read(fd_, chunk, sizeof chunk);
        if (count > 0) {
            bytes.append(chunk, count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        // errno is only consulted when count is negative, because a count of 0 short-circuits the
        // test.
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            // The line is gone (a device unplugged); without this the notifier would fire forever.
            readNotifier_->setEnabled(false);
        }
        break;
    }
    if (!bytes.isEmpty()) emit received(bytes);
}

void FdPort::writePending()
{
    while (!pending_.isEmpty()) {
        const ssize_t count = ::write(fd_, pending_.constData(), static_cast<size_t>(pending_.size()));
        if (count > 0) {
            pending_.remove(0, count);
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            pending_.clear(); // nobody can receive it; a real line loses bytes the same way
        break;
    }
    // The notifier is on exactly while bytes remain queued. This turns it off once the queue
    // drains.
    writeNotifier_->setEnabled(!pending_.isEmpty());
}

} // namespace sim
