// SPDX-License-Identifier: GPL-3.0-or-later
// Reading an input file on a POSIX system: opened without waiting (a FIFO's
// open would wait for a writer), then read only when poll() says there is
// something, with the stop signals' pipe in the same poll. Built on UNIX only;
// InputFilePortable.cpp stands in elsewhere.
#include "cli/InputFile.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX

#include "cli/StopSignals.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr qint64 kChunk = 64 * 1024;

class Descriptor {
public:
    explicit Descriptor(int fd)
        : fd_(fd)
    {
    }
    ~Descriptor()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

InputFileRead Failed(int error)
{
    return { InputFileRead::Outcome::Failed, {}, qt_error_string(error) };
}

enum class Readiness { Readable, Stopped, Failed };

// Until the file has something to say (bytes, its end, an error) or a stop signal came.
// A FIFO opened without waiting reports its end only after a writer has come and gone.
Readiness WaitFor(int fd, int& error)
{
    const int stopFd = StopSignalDescriptor();
    for (;;) {
        pollfd watched[2] = { { fd, POLLIN, 0 }, { stopFd, POLLIN, 0 } };
        const int ready = ::poll(watched, stopFd >= 0 ? 2 : 1, -1);
        if (ready < 0) {
            if (errno == EINTR) continue; // the handler's byte is in the pipe: the next poll sees it
            error = errno;
            return Readiness::Failed;
        }
        if (stopFd >= 0 && (watched[1].revents & POLLIN)) return Readiness::Stopped;
        if (watched[0].revents != 0) return Readiness::Readable;
    }
}

} // namespace

InputFileRead ReadInputFile(const QString& path, qint64 cap)
{
    const Descriptor file(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) return Failed(errno);
    InputFileRead result;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    // The cap holds while reading: a pipe or a device (/dev/zero) tells no size and may never end.
    while (result.bytes.size() <= cap) {
        int error = 0;
        switch (WaitFor(file.get(), error)) {
        case Readiness::Stopped:
            return { InputFileRead::Outcome::Stopped, {}, {} };
        case Readiness::Failed:
            return Failed(error);
        case Readiness::Readable:
            break;
        }
        const qint64 wanted = std::min<qint64>(kChunk, cap + 1 - result.bytes.size());
        const ssize_t got = ::read(file.get(), chunk.data(), std::size_t(wanted));
        if (got == 0) return result;
        if (got > 0) {
            result.bytes.append(chunk.constData(), qsizetype(got));
        } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return Failed(errno);
        }
    }
    return { InputFileRead::Outcome::TooLarge, {}, {} };
}

#endif // Q_OS_UNIX
