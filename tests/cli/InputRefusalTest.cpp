// SPDX-License-Identifier: GPL-3.0-or-later
// What mirat-read refuses before it opens a line: a --targets file that never
// ends, and option values with control characters that would reach a modem
// command, a device, a host or a path. The real program, real files and pipes.

#include "CliTestSupport.h"
#include "SimulatedMeter.h"

#include <QDir>
#include <QTemporaryDir>

#include <csignal>
#include <sys/stat.h>

using namespace clitest;

namespace {

constexpr qint64 kTargetsCap = 1 << 20;
// Far above what reading a 1 MB list takes, far below what an endless read reaches in a second.
constexpr qint64 kMemoryCeilingKiB = 256 * 1024;

// The resident memory of a running process, from /proc; 0 when it is gone.
qint64 ResidentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// Runs mirat-read and stops it, as a failure, once it holds more memory than a bounded read needs.
ReaderRun RunWatchingMemory(const QStringList& arguments, bool& overran)
{
    overran = false;
    return RunReader(arguments, QStringLiteral("C"), [&](QProcess& process) {
        if (ResidentKiB(process.processId()) < kMemoryCeilingKiB) return false;
        overran = true;
        ::kill(pid_t(process.processId()), SIGKILL);
        return true;
    });
}

class EndlessTargets : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The message a regular file over the cap gets, with its path in place of the stream's.
        bigFile = dir.filePath(QStringLiteral("big.csv"));
        ASSERT_TRUE(WriteFile(bigFile, QByteArray(kTargetsCap + 1, '#')));
        const ReaderRun big = RunReader(Args({ "current", "--targets" }) << bigFile);
        ASSERT_EQ(big.code, 2);
        ASSERT_TRUE(big.err.contains(QStringLiteral("1 МБ"))) << big.err.toStdString();
        bigMessage = big.err;
    }

    void expectRefusedLikeABigFile(const QString& path)
    {
        bool overran = false;
        const ReaderRun run = RunWatchingMemory(Args({ "current", "--targets" }) << path, overran);
        EXPECT_FALSE(overran) << "mirat-read kept reading past " << kMemoryCeilingKiB << " KiB";
        EXPECT_EQ(run.code, 2) << run.err.toStdString();
        QString expected = bigMessage;
        expected.replace(bigFile, path);
        EXPECT_EQ(run.err.toStdString(), expected.toStdString());
    }

    QTemporaryDir dir;
    QString bigFile;
    QString bigMessage;
};

TEST_F(EndlessTargets, DevZeroIsRefusedAtTheCap)
{
    expectRefusedLikeABigFile(QStringLiteral("/dev/zero"));
}

TEST_F(EndlessTargets, APipeThatNeverEndsIsRefusedAtTheCap)
{
    const QString fifo = dir.filePath(QStringLiteral("meters.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // A writer of valid lines without end; it stops when the reader closes its end.
    QProcess writer;
    writer.start(QStringLiteral("/bin/sh"),
        { QStringLiteral("-c"), QStringLiteral("exec yes 'meter,tcp:127.0.0.1' > \"$0\""), fifo });
    ASSERT_TRUE(writer.waitForStarted());
    expectRefusedLikeABigFile(fifo);
    const bool writerEnded = writer.state() == QProcess::NotRunning || writer.waitForFinished(10000);
    EXPECT_TRUE(writerEnded) << "the reader never closed the pipe";
    if (!writerEnded) {
        writer.kill();
        writer.waitForFinished();
    }
}

struct ControlCase {
    const char* name;
    QStringList arguments;
    const char* option; // what the refusal names
};

void PrintTo(const ControlCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each value would reach something outside: the modem's dial command, a device or
// file path, a host name; the devices and hosts do not exist, so a run that got
// through would end with 3, not 2.
const ControlCase kControlCases[] = {
    { "ModemNumberEndingInNewline", { "current", "--serial", "/dev/mirat-none", "--modem", "123\n" }, "--modem" },
    { "ModemNumberWithCarriageReturn", { "current", "--serial", "/dev/mirat-none", "--modem", "123\rATH" }, "--modem" },
    { "SerialDeviceEndingInNewline", { "current", "--serial", "/dev/mirat-none\n" }, "--serial" },
    { "SerialDeviceWithEscape", { "current", "--serial", "/dev/mirat\x1bnone" }, "--serial" },
    { "TcpHostEndingInNewline", { "current", "--tcp", "mirat-none.invalid\n" }, "--tcp" },
    { "OutputFolderWithNewline", { "config", "--report", "--serial", "/dev/mirat-none", "--out", "reports\nx" },
        "--out" },
    { "TargetsPathWithTab", { "current", "--targets", "/nonexistent\t.csv" }, "--targets" },
    { "BaudEndingInNewline", { "current", "--serial", "/dev/mirat-none", "--baud", "9600\n" }, "--baud" },
    { "InlineValueWithNewline", { "current", "--serial=/dev/mirat-none\n" }, "--serial" },
};

class ControlCharacterInAValue : public ::testing::TestWithParam<ControlCase> { };

TEST_P(ControlCharacterInAValue, IsRefusedWithUsageCodeAndNamed)
{
    const ReaderRun run = RunReader(GetParam().arguments);
    EXPECT_EQ(run.code, 2) << run.err.toStdString();
    const QString expected = QStringLiteral("mirat-read: %1: ").arg(QLatin1String(GetParam().option));
    EXPECT_TRUE(run.err.startsWith(expected)) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("управляющий знак"))) << run.err.toStdString();
    // The value is shown escaped: the refusal stays on its line, the pointer to the help on the next.
    EXPECT_EQ(Lines(run.err).size(), 2) << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QLatin1Char('\r')));
    EXPECT_FALSE(run.err.contains(QLatin1Char('\t')));
    EXPECT_FALSE(run.err.contains(QChar(0x1B)));
}

INSTANTIATE_TEST_SUITE_P(Values, ControlCharacterInAValue, ::testing::ValuesIn(kControlCases),
    [](const ::testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

TEST(ControlCharacterInATargetsLine, IsRefusedWithTheLineNumber)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString targets = dir.filePath(QStringLiteral("meters.csv"));
    // CR LF line ends are fine; a control character inside a field is not.
    ASSERT_TRUE(WriteFile(targets, "first,tcp:127.0.0.1\r\nsecond,serial:/dev/mirat\x1bnone,9600\r\n"));
    const ReaderRun run = RunReader(Args({ "current", "--targets" }) << targets);
    EXPECT_EQ(run.code, 2) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("mirat-read: --targets, строка 2: "))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("управляющий знак"))) << run.err.toStdString();
}

} // namespace
