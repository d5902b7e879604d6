// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/TraceFileWriter.h"

#include <utility>

// The thread starts at once and sleeps in run until bytes arrive or the end is asked for.
TraceFileWriter::TraceFileWriter(std::unique_ptr<QFile> file)
    : file_(std::move(file))
    , thread_([this] { run(); })
{
}

TraceFileWriter::~TraceFileWriter()
{
    finish();
}

void TraceFileWriter::append(const QByteArray& bytes)
{
    {
        const std::lock_guard lock(mutex_);
        if (failure_ || ending_) return;
        // The bound counts the new bytes too: 10 MB waiting plus 7 MB handed in is over 16 MB, so
        // the writer fails and the queue is dropped.
        if (waiting_.size() + bytes.size() > kMaxWaitingBytes) {
            failLocked(
                QStringLiteral("запись не успевает за обменом: в очереди больше %1 МБ").arg(kMaxWaitingBytes >> 20));
            return;
        }
        waiting_ += bytes;
    }
    // Notified after the lock is released, so the woken thread can take the lock at once.
    wake_.notify_one();
}

std::optional<QString> TraceFileWriter::finish()
{
    {
        const std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_one();
    // The joinable check lets finish run again from the destructor after an explicit call.
    if (thread_.joinable()) thread_.join();
    const std::lock_guard lock(mutex_);
    return failure_;
}

void TraceFileWriter::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return !waiting_.isEmpty() || ending_; });
        // Returns only when the queue is empty, so with ending_ set everything handed in is
        // written first; after a failure the queue was cleared, so it returns at once.
        if (waiting_.isEmpty()) return;
        // The whole queue is taken in one go and written without the lock, so append never waits
        // for the disk.
        const QByteArray bytes = std::exchange(waiting_, QByteArray());
        lock.unlock();
        const QString reason = writeAll(bytes);
        lock.lock();
        if (!reason.isEmpty()) failLocked(reason);
    }
}

QString TraceFileWriter::writeAll(const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        // A short write says nothing of why; the next one fails with the reason (a full disk).
        const qint64 written = file_->write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0) {
            const QString reason = file_->errorString();
            return reason.isEmpty() ? QStringLiteral("Неизвестная ошибка записи") : reason;
        }
        done += written;
    }
    return {};
}

void TraceFileWriter::failLocked(const QString& reason)
{
    // Only the first reason is kept, and the listener is posted once.
    if (failure_) return;
    failure_ = reason;
    waiting_.clear();
    // The call is queued to ownerThread_, so the listener runs on that object's thread when its
    // event loop gets to it, never on the writer thread.
    QMetaObject::invokeMethod(
        &ownerThread_,
        [this] {
            if (listener_) listener_();
        },
        Qt::QueuedConnection);
}
