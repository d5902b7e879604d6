// SPDX-License-Identifier: GPL-3.0-or-later
// The trace file's own writer: the thread that hands it lines never waits for
// the disk, every line handed reaches the file in order, and a failed write
// is told once, on the event loop of the thread that made the writer.

#include "cli/TraceFileWriter.h"

#include "common/FileSizeLimit.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

namespace {

// Opens with Append so the writer's lines land after what the file already holds, and Unbuffered
// so each write goes straight to the system; gives null when the open fails, which every caller
// asserts against.
std::unique_ptr<QFile> AppendingTo(const QString& path)
{
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return nullptr;
    return file;
}

// A file that cannot be opened reads as empty, which the failure test relies on when it expects an
// empty file.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(TraceFileWriter, EveryLineReachesTheFileInOrderAfterWhatWasThere)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("trace.log");
    {
        // The file is given content before the writer opens it, so the test shows lines are added
        // after it rather than replacing it.
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("an earlier night\n");
    }
    auto file = AppendingTo(path);
    ASSERT_TRUE(file);
    TraceFileWriter writer(std::move(file));
    QByteArray expected = "an earlier night\n";
    for (int line = 0; line < 2000; ++line) {
        const QByteArray text = "line " + QByteArray::number(line) + "\n";
        writer.append(text);
        expected += text;
    }
    // finish gives nullopt when no write failed, and the file is read only after it, once every
    // handed line has been written.
    EXPECT_EQ(writer.finish(), std::nullopt);
    EXPECT_EQ(ReadAll(path), expected);
}

TEST(TraceFileWriter, HandingLinesNeverWaitsForAFileThatTakesNothing)
{
    // A pipe nobody reads yet: the writer's thread waits in write(), the hand-over does not.
    int ends[2];
    // ends[0] is the read end and ends[1] the write end; nothing reads until all lines are handed,
    // so the pipe fills and the writer's thread blocks.
    ASSERT_EQ(::pipe(ends), 0);
    auto file = std::make_unique<QFile>();
    ASSERT_TRUE(file->open(ends[1], QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle));
    const QByteArray line(200, 'x');
    constexpr int kLines = 5000; // a megabyte, far more than the pipe holds
    constexpr qsizetype kTotal = qsizetype(kLines) * 200;
    TraceFileWriter writer(std::move(file));
    QElapsedTimer handing;
    handing.start();
    for (int i = 0; i < kLines; ++i)
        writer.append(line);
    // All 5000 appends must return within a second even though the pipe stopped taking bytes long
    // before.
    EXPECT_LT(handing.elapsed(), 1000) << "handing lines waited for the file";

    QByteArray received;
    // The reader stops at kTotal bytes or on end of file or error, so a short count shows up in
    // the size check instead of hanging.
    std::thread reading([&] {
        char chunk[65536];
        while (received.size() < kTotal) {
            const ssize_t got = ::read(ends[0], chunk, sizeof chunk);
            if (got <= 0) break;
            received.append(chunk, qsizetype(got));
        }
    });
    // The reader must already be draining the pipe here, since the writer's thread cannot finish
    // the queued lines while the pipe stays full.
    EXPECT_EQ(writer.finish(), std::nullopt);
    reading.join();
    ::close(ends[0]);
    EXPECT_EQ(received.size(), kTotal);
}

TEST(TraceFileWriter, AFailedWriteIsToldOnceOnTheEventLoopAndFinishGivesItsReason)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("trace.log");
    auto file = AppendingTo(path);
    ASSERT_TRUE(file);
    int told = 0;
    std::optional<QString> reason;
    {
        // A limit of zero bytes makes the first write to the temporary file fail, as a full disk
        // would.
        FileSizeLimit noRoom(0);
        ASSERT_TRUE(noRoom.active());
        TraceFileWriter writer(std::move(file));
        writer.onFailure([&] { ++told; });
        writer.append("first line\n");
        EXPECT_TRUE(QTest::qWaitFor([&] { return told > 0; }, 5000));
        // A line handed after the failure must not raise a second report, so told stays 1.
        writer.append("second line\n");
        reason = writer.finish();
        EXPECT_EQ(told, 1);
    }
    ASSERT_TRUE(reason.has_value());
    EXPECT_FALSE(reason->isEmpty());
    EXPECT_TRUE(ReadAll(path).isEmpty());
}

TEST(TraceFileWriter, MoreWaitingThanTheBoundIsAFailureNotAGrowingQueue)
{
    QTemporaryDir dir;
    auto file = AppendingTo(dir.filePath("trace.log"));
    ASSERT_TRUE(file);
    TraceFileWriter writer(std::move(file));
    bool told = false;
    writer.onFailure([&] { told = true; });
    // One line one byte over the bound exceeds it at once, with no need for a slow file.
    writer.append(QByteArray(TraceFileWriter::kMaxWaitingBytes + 1, 'x'));
    EXPECT_TRUE(QTest::qWaitFor([&] { return told; }, 5000));
    const std::optional<QString> reason = writer.finish();
    ASSERT_TRUE(reason.has_value());
    // On failure the stream shows the whole reason.
    EXPECT_TRUE(reason->contains(QStringLiteral("МБ"))) << reason->toStdString();
}

} // namespace
