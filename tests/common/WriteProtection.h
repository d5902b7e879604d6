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

// Makes a file or a folder refuse writes for the life of the object: by its
// mode for an ordinary user, by the immutable flag for root (whom modes do not stop).
class WriteProtection {
public:
    enum class Kind { File, Directory };

    WriteProtection(const QString& path, Kind kind)
        : path_(QFile::encodeName(path))
        , kind_(kind)
    {
        if (geteuid() != 0) {
            active_ = chmod(path_.constData(), kind_ == Kind::Directory ? 0555 : 0444) == 0;
            byMode_ = true;
        } else {
            active_ = setImmutable(true);
        }
    }
    ~WriteProtection()
    {
        if (!active_) return;
        if (byMode_)
            chmod(path_.constData(), kind_ == Kind::Directory ? 0755 : 0644);
        else
            setImmutable(false);
    }
    WriteProtection(const WriteProtection&) = delete;
    WriteProtection& operator=(const WriteProtection&) = delete;

    // False when the platform let neither way work; the test must skip then.
    bool active() const { return active_; }

private:
    bool setImmutable(bool on)
    {
        const int fd = open(path_.constData(), kind_ == Kind::Directory ? O_RDONLY | O_DIRECTORY : O_RDONLY);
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
    Kind kind_;
    bool active_ = false;
    bool byMode_ = false;
};

// A folder that refuses new files for the life of the object.
class UnwritableDirectory : public WriteProtection {
public:
    explicit UnwritableDirectory(const QString& path)
        : WriteProtection(path, Kind::Directory)
    {
    }
};

// A file that refuses writes for the life of the object.
class ReadOnlyFile : public WriteProtection {
public:
    explicit ReadOnlyFile(const QString& path)
        : WriteProtection(path, Kind::File)
    {
    }
};
