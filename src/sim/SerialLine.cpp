// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/SerialLine.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

namespace {

QString SystemError(const QString& what)
{
    // This reads errno, so it must be called right after the failing system call, before anything
    // else can change errno.
    return what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

bool MakeRaw(int fd)
{
    // cfmakeraw turns off echo, line editing, signal characters and output processing, and sets 8
    // data bits with no parity. CLOCAL makes the line ignore modem control lines, and CREAD
    // enables the receiver.
    termios settings {};
    if (::tcgetattr(fd, &settings) != 0) return false;
    ::cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    return ::tcsetattr(fd, TCSANOW, &settings) == 0;
}

speed_t SpeedConstant(int baudRate)
{
    // Only these eight rates are mapped. Every other rate returns 0, which OpenSerialDevice treats
    // as unsupported before it opens anything.
    switch (baudRate) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return 0;
    }
}

} // namespace

OpenedLine OpenPseudoTerminal()
{
    OpenedLine line;
    int master = -1;
    int slave = -1;
    // Terminal settings and window size are passed as null, so the pair starts with defaults and
    // MakeRaw then adjusts the slave.
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) {
        line.error = SystemError(QStringLiteral("openpty"));
        return line;
    }
    // Raw on the slave side, or the terminal would echo the instrument's replies back to it.
    if (!MakeRaw(slave) || ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK) != 0) {
        line.error = SystemError(QStringLiteral("pseudo-terminal set-up"));
        ::close(master);
        ::close(slave);
        return line;
    }
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    // If ttyname fails, the path is empty while the line still counts as ok, because fd is set.
    const char* name = ::ttyname(slave);
    line.path = QString::fromLocal8Bit(name ? name : "");
    line.fd = master;
    line.heldOpenFd = slave;
    return line;
}

OpenedLine OpenSerialDevice(const QString& name, int baudRate)
{
    OpenedLine line;
    line.path = name.startsWith(QLatin1Char('/')) ? name : QStringLiteral("/dev/") + name;
    const speed_t speed = SpeedConstant(baudRate);
    if (speed == 0) {
        line.error = QStringLiteral("unsupported baud rate %1").arg(baudRate);
        return line;
    }
    // O_NOCTTY keeps the device from becoming the process's controlling terminal. O_NONBLOCK stops
    // the open from waiting for a carrier signal.
    const int fd = ::open(line.path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        line.error = SystemError(line.path);
        return line;
    }
    termios settings {};
    // MakeRaw applies raw mode by itself. The settings are then read again so the speeds are set
    // on top of raw mode and written once more. The first tcgetattr only confirms that the
    // descriptor is a terminal.
    if (::tcgetattr(fd, &settings) != 0 || !MakeRaw(fd) || ::tcgetattr(fd, &settings) != 0
        || ::cfsetispeed(&settings, speed) != 0 || ::cfsetospeed(&settings, speed) != 0
        || ::tcsetattr(fd, TCSANOW, &settings) != 0) {
        line.error = SystemError(line.path);
        ::close(fd);
        return line;
    }
    line.fd = fd;
    return line;
}

} // namespace sim
