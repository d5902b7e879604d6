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

// Makes a directory refuse new files for the life of the object: by its mode
// for an ordinary user, by the immutable flag for root (whom modes do not stop).
class UnwritableDirectory {
public:
    explicit UnwritableDirectory(const QString& path)
        : path_(QFile::encodeName(path))
    {
        if (geteuid() != 0) {
            active_ = chmod(path_.constData(), 0555) == 0;
            byMode_ = true;
        } else {
            active_ = setImmutable(true);
        }
    }
    ~UnwritableDirectory()
    {
        if (!active_) return;
        if (byMode_)
            chmod(path_.constData(), 0755);
        else
            setImmutable(false);
    }
    UnwritableDirectory(const UnwritableDirectory&) = delete;
    UnwritableDirectory& operator=(const UnwritableDirectory&) = delete;

    // False when the platform let neither way work; the test must skip then.
    bool active() const { return active_; }

private:
    bool setImmutable(bool on)
    {
        const int fd = open(path_.constData(), O_RDONLY | O_DIRECTORY);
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
