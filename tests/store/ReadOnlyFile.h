// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace storetest {

// Makes a file refuse writes for the life of the object: by its mode for an
// ordinary user, by the immutable flag for root (whom modes do not stop).
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const QString& path)
        : path_(QFile::encodeName(path))
    {
        if (geteuid() != 0) {
            active_ = chmod(path_.constData(), 0444) == 0;
            byMode_ = true;
        } else {
            active_ = setImmutable(true);
        }
    }
    ~ReadOnlyFile()
    {
        if (!active_) return;
        if (byMode_)
            chmod(path_.constData(), 0644);
        else
            setImmutable(false);
    }
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // False when the platform let neither way work.
    bool active() const { return active_; }

private:
    bool setImmutable(bool on)
    {
        const int fd = open(path_.constData(), O_RDONLY);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(fd);
        return done;
    }

    QByteArray path_;
    bool active_ = false;
    bool byMode_ = false;
};

} // namespace storetest
