// SPDX-License-Identifier: GPL-3.0-or-later
// Report files where the disk or the folder works against mirat-read: a disk
// that fills up under the report, and symbolic links in the output folder.
// The real program against the simulator, the real file system.

#include "CliTestSupport.h"
#include "SimulatedMeter.h"

#include "archive/ArchiveReportFormat.h"
#include "instrument/ConfigReport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <sys/resource.h>

using namespace clitest;

namespace {

QStringList EntriesOf(const QString& directory)
{
    return QDir(directory).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The child may write files of at most `bytes` bytes, as if the disk had that
// much room left; a longer write fails (EFBIG) instead of killing it.
std::function<void(QProcess&)> DiskRoomOf(rlim_t bytes)
{
    return [bytes](QProcess& process) {
        process.setChildProcessModifier([bytes] {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit {};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = bytes;
            setrlimit(RLIMIT_FSIZE, &limit);
        });
    };
}

struct FullDiskCase {
    const char* name;
    rlim_t room; // bytes the disk still takes
};

void PrintTo(const FullDiskCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConfigReportOnAFullDisk : public ::testing::TestWithParam<FullDiskCase> { };

TEST_P(ConfigReportOnAFullDisk, KeepsTheEarlierReportAndGivesFive)
{
    SimulatedMeter meter(Route::Tcp);
    ASSERT_TRUE(meter.isValid());
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString name = ConfigReportFileName(sim::kBuiltInSerialNumber);
    const QByteArray earlier = QByteArrayLiteral("the earlier report\r\n");
    ASSERT_TRUE(WriteFile(QDir(out.path()).filePath(name), earlier));

    const ReaderRun run = RunReader(Args({ "config", "--report", "--out" }) << out.path() << meter.connectionArgs(),
        QStringLiteral("C"), {}, DiskRoomOf(GetParam().room));

    EXPECT_EQ(run.code, 5) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QStringLiteral("Ошибка записи файла: ") + name)) << run.err.toStdString();
    EXPECT_EQ(FileBytes(QDir(out.path()).filePath(name)).toStdString(), earlier.toStdString());
    // Nothing half-written left beside it.
    EXPECT_EQ(EntriesOf(out.path()).join('|').toStdString(), name.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Room, ConfigReportOnAFullDisk,
    ::testing::Values(FullDiskCase { "NoRoomAtAll", 0 }, FullDiskCase { "RoomForAFewLines", 100 }),
    [](const ::testing::TestParamInfo<FullDiskCase>& info) { return std::string(info.param.name); });

// A report name in the output folder that is a symbolic link to somewhere else.
struct LinkCase {
    const char* name;
    std::initializer_list<const char*> command;
    QString (*reportName)();
    bool targetExists; // the link points at a file, or at nothing
};

void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

QString ConfigName()
{
    return ConfigReportFileName(sim::kBuiltInSerialNumber);
}

QString DailyName()
{
    return ArchiveReportFileName(ArchiveKind::Daily, sim::kBuiltInSerialNumber);
}

const LinkCase kLinkCases[] = {
    { "ConfigReportLinkToAFile", { "config", "--report" }, ConfigName, true },
    { "ConfigReportLinkToNothing", { "config", "--report" }, ConfigName, false },
    { "ArchiveReportLinkToAFile", { "archive", "daily" }, DailyName, true },
    { "ArchiveReportLinkToNothing", { "archive", "daily" }, DailyName, false },
};

class LinkInTheOutputFolder : public ::testing::TestWithParam<LinkCase> { };

TEST_P(LinkInTheOutputFolder, IsReplacedByTheReportAndNothingOutsideIsTouched)
{
    SimulatedMeter meter(Route::Tcp);
    ASSERT_TRUE(meter.isValid());
    QTemporaryDir out;
    QTemporaryDir outside;
    QTemporaryDir plain;
    ASSERT_TRUE(out.isValid() && outside.isValid() && plain.isValid());
    const QString name = GetParam().reportName();
    const QString target = QDir(outside.path()).filePath(QStringLiteral("elsewhere.txt"));
    const QByteArray notYours = QByteArrayLiteral("another program's file\n");
    if (GetParam().targetExists) {
        ASSERT_TRUE(WriteFile(target, notYours));
    }
    const QString report = QDir(out.path()).filePath(name);
    ASSERT_TRUE(QFile::link(target, report));

    const QStringList command = Args(GetParam().command);
    const ReaderRun run
        = RunReader(command + QStringList { QStringLiteral("--out"), out.path() } + meter.connectionArgs());
    ASSERT_EQ(run.code, 0) << run.err.toStdString();

    if (GetParam().targetExists) {
        EXPECT_EQ(FileBytes(target).toStdString(), notYours.toStdString());
    }
    EXPECT_EQ(EntriesOf(outside.path()).join('|').toStdString(), GetParam().targetExists ? "elsewhere.txt" : "");
    const QFileInfo written(report);
    EXPECT_FALSE(written.isSymLink());
    EXPECT_TRUE(written.isFile());
    EXPECT_EQ(EntriesOf(out.path()).join('|').toStdString(), name.toStdString());

    // The same report as one written into a folder without the link.
    const ReaderRun again
        = RunReader(command + QStringList { QStringLiteral("--out"), plain.path() } + meter.connectionArgs());
    ASSERT_EQ(again.code, 0) << again.err.toStdString();
    const QByteArray expected = FileBytes(QDir(plain.path()).filePath(name));
    EXPECT_FALSE(expected.isEmpty());
    EXPECT_EQ(FileBytes(report), expected);
}

INSTANTIATE_TEST_SUITE_P(Reports, LinkInTheOutputFolder, ::testing::ValuesIn(kLinkCases),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

} // namespace
