// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFile>
#include <QString>

#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

// Names that hold something other than a file, made in a test's own folders.
namespace specialfiles {

enum class Device { Null, Full };

// A FIFO nobody has open.
inline bool MakeFifo(const QString& path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// A UNIX socket's name, left behind by a socket that is closed again.
inline bool MakeSocket(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address {};
    if (std::size_t(name.size()) >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, name.constData(), std::size_t(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// A node of the null or the full device at `path`. Only root may make one; a
// test writes near a node of its own, never near the system's, so that a fault
// that renames over it takes nothing from the system.
inline bool MakeDeviceNode(const QString& path, Device device)
{
    const dev_t number = makedev(1, device == Device::Null ? 3 : 7);
    return ::geteuid() == 0 && ::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, number) == 0;
}

} // namespace specialfiles
