// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the trace file on a POSIX system, where the open itself can refuse a
// link and be kept from waiting on a FIFO. Built on UNIX only;
// TraceFileOpenPortable.cpp stands in elsewhere.
#include "cli/TraceFileOpen.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX

#include "text/FileReplace.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

fs::file_type TypeOf(mode_t mode)
{
    if (S_ISREG(mode)) return fs::file_type::regular;
    if (S_ISDIR(mode)) return fs::file_type::directory;
    if (S_ISCHR(mode)) return fs::file_type::character;
    if (S_ISBLK(mode)) return fs::file_type::block;
    if (S_ISFIFO(mode)) return fs::file_type::fifo;
    if (S_ISSOCK(mode)) return fs::file_type::socket;
    if (S_ISLNK(mode)) return fs::file_type::symlink;
    return fs::file_type::unknown;
}

} // namespace

std::variant<std::unique_ptr<QFile>, QString> OpenTraceFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // Looked at first so that a device is never opened at all (a serial line would raise its lines).
    struct stat before { };
    if (::lstat(name.constData(), &before) == 0) {
        const QString refusal = NotAFileText(TypeOf(before.st_mode));
        if (!refusal.isEmpty()) return refusal;
    }
    // O_NOFOLLOW and O_NONBLOCK hold even if the name changed since: a link fails,
    // a FIFO without a reader fails instead of waiting for one.
    const int fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        if (error == ELOOP) return NotAFileText(fs::file_type::symlink);
        return qt_error_string(error);
    }
    struct stat opened { };
    QString refusal;
    if (::fstat(fd, &opened) != 0)
        refusal = qt_error_string(errno);
    else
        refusal = NotAFileText(TypeOf(opened.st_mode));
    if (!refusal.isEmpty()) {
        ::close(fd);
        return refusal;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    auto file = std::make_unique<QFile>();
    if (!file->open(
            fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return file->errorString();
    }
    return file;
}

#endif // Q_OS_UNIX
