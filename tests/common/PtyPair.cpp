// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/PtyPair.h"

#include <QElapsedTimer>
#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

PtyPair::PtyPair()
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    // On failure master_ stays -1, so isValid() is false.
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
    termios raw {};
    tcgetattr(slave, &raw);
    // Raw mode, so frame bytes pass unchanged: no echo, line editing or CR/LF translation.
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    // A non-blocking master lets drain() return when nothing is waiting.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    master_ = master;
    slaveKeepAlive_ = slave;
    slavePath_ = QString::fromLocal8Bit(name);
}

void PtyPair::respond(std::function<void(const QByteArray&)> onBytes)
{
    // Replaces any earlier notifier. Each readiness drains everything waiting and passes it on in
    // one piece.
    notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this, onBytes = std::move(onBytes)] {
        const QByteArray bytes = drain();
        if (!bytes.isEmpty()) onBytes(bytes);
    });
}

PtyPair::~PtyPair()
{
    // The notifier goes before the descriptor it watches is closed.
    notifier_.reset();
    if (master_ >= 0) ::close(master_);
    if (slaveKeepAlive_ >= 0) ::close(slaveKeepAlive_);
}

void PtyPair::send(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        // Stops on an error or when the non-blocking master takes no more.
        if (n <= 0) break;
        done += n;
    }
}

QByteArray PtyPair::drain()
{
    QByteArray out;
    char chunk[512];
    for (;;) {
        const ssize_t n = ::read(master_, chunk, sizeof chunk);
        // End of data (0) or nothing waiting (-1) ends the loop.
        if (n <= 0) break;
        out.append(chunk, n);
    }
    return out;
}

QByteArray PtyPair::receive(int count, int ms)
{
    QByteArray out = drain();
    QElapsedTimer timer;
    timer.start();
    // Polls every 5 ms with events running. The result can be shorter than count on timeout, or
    // longer if more arrived.
    while (out.size() < count && timer.elapsed() < ms) {
        QTest::qWait(5);
        out += drain();
    }
    return out;
}
