// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a file named on the command line before the event loop runs: a FIFO
// is waited for until it ends or a stop signal comes, a device is read only up
// to the cap, and a FIFO's bytes arrive whole however the writer splits them.

#include "cli/InputFile.h"
#include "cli/StopSignals.h"

#include "common/SpecialFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Each test gets a fresh temporary folder with a FIFO in it; dir is declared before fifo, so it
// exists when fifo's path is built from it.
class InputFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(specialfiles::MakeFifo(fifo));
    }

    QTemporaryDir dir;
    QString fifo = dir.filePath("input.fifo");
};

// Nobody opens the FIFO for writing, so the read waits until SIGTERM, raised from another thread
// after 200 ms, is caught by StopSignals.
TEST_F(InputFileTest, AFifoNobodyWritesToEndsWithTheStopSignal)
{
    StopRequest stop;
    StopSignals watch(stop);
    std::thread signalling([] {
        std::this_thread::sleep_for(200ms);
        std::raise(SIGTERM);
    });
    QElapsedTimer waited;
    waited.start();
    // The cap is 1 << 20, which is 1048576 bytes.
    const InputFileRead read = ReadInputFile(fifo, 1 << 20);
    signalling.join();
    EXPECT_EQ(read.outcome, InputFileRead::Outcome::Stopped);
    // The lower bound shows the read did wait for the signal; the upper bound shows the signal
    // ended the wait.
    EXPECT_GE(waited.elapsed(), 150);
    EXPECT_LT(waited.elapsed(), 5000);
}

// Two 10-byte writes with a 100 ms pause; the read must go on until the writer closes rather than
// return the first chunk.
TEST_F(InputFileTest, AFifosBytesArriveWholeWhenTheWriterPausesBetweenThem)
{
    std::thread writing([this] {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
        if (fd < 0) return;
        [[maybe_unused]] auto first = ::write(fd, "north,tcp:", 10);
        std::this_thread::sleep_for(100ms);
        [[maybe_unused]] auto second = ::write(fd, "127.0.0.1\n", 10);
        ::close(fd);
    });
    const InputFileRead read = ReadInputFile(fifo, 1 << 20);
    writing.join();
    EXPECT_EQ(read.outcome, InputFileRead::Outcome::Read);
    EXPECT_EQ(read.bytes, "north,tcp:127.0.0.1\n");
}

// A writer that opens and closes without writing gives end of file: a successful read of no bytes,
// not a failure.
TEST_F(InputFileTest, AWriterThatSaysNothingGivesAnEmptyFile)
{
    std::thread writing([this] {
        std::this_thread::sleep_for(100ms);
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
        if (fd >= 0) ::close(fd);
    });
    const InputFileRead read = ReadInputFile(fifo, 1 << 20);
    writing.join();
    EXPECT_EQ(read.outcome, InputFileRead::Outcome::Read);
    EXPECT_TRUE(read.bytes.isEmpty());
}

TEST_F(InputFileTest, AnEndlessDeviceStopsAtTheCapAndAMissingFileSaysWhy)
{
    // /dev/zero never ends, so the read stops at the 1000-byte cap.
    EXPECT_EQ(ReadInputFile("/dev/zero", 1000).outcome, InputFileRead::Outcome::TooLarge);
    const InputFileRead missing = ReadInputFile(dir.filePath("missing.csv"), 1000);
    EXPECT_EQ(missing.outcome, InputFileRead::Outcome::Failed);
    EXPECT_FALSE(missing.reason.isEmpty());
    const QString exact = dir.filePath("exact.csv");
    QFile file(exact);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1000, 'x'));
    file.close();
    // The cap is inclusive: exactly 1000 bytes pass with a cap of 1000, and the same file is too
    // large for a cap of 999.
    EXPECT_EQ(ReadInputFile(exact, 1000).bytes.size(), 1000);
    EXPECT_EQ(ReadInputFile(exact, 999).outcome, InputFileRead::Outcome::TooLarge);
}

} // namespace
