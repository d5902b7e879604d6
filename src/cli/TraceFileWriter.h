// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// Appends to an open file from a thread of its own, so that a slow or stalled
// disk never holds up the thread that drives the links. What waits for the
// disk is bounded; the first failed write ends the writing and is told to the
// owner's thread.
class TraceFileWriter {
public:
    // More than this waiting for the disk is a failure: the disk no longer keeps up.
    static constexpr qsizetype kMaxWaitingBytes = 16 << 20;

    explicit TraceFileWriter(std::unique_ptr<QFile> file);
    ~TraceFileWriter(); // writes what waits, then ends its thread
    TraceFileWriter(const TraceFileWriter&) = delete;
    TraceFileWriter& operator=(const TraceFileWriter&) = delete;

    // Hands whole lines to the writer; never waits for the disk. Dropped after a failure.
    void append(const QByteArray& bytes);
    // Called once, from the event loop of the thread that made the writer, when writing failed.
    void onFailure(std::function<void()> listener) { listener_ = std::move(listener); }
    // Waits until all that was handed is written and ends the thread; why writing failed, if it did.
    std::optional<QString> finish();

private:
    void run();
    QString writeAll(const QByteArray& bytes);
    void failLocked(const QString& reason); // with mutex_ held

    std::unique_ptr<QFile> file_;
    QObject ownerThread_; // carries the failure to the thread that made the writer
    std::function<void()> listener_;

    std::mutex mutex_;
    std::condition_variable wake_;
    QByteArray waiting_;
    std::optional<QString> failure_;
    bool ending_ = false;
    std::thread thread_; // last: it starts once everything it uses is made
};
