// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/FileReplace.h"

#include "common/FileSizeLimit.h"
#include "common/SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

namespace {

// An unopenable path gives an empty array, so here a missing file compares equal to an empty one.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes straight to the path with no replacing logic. True only if the open succeeded and every
// byte was written. The tests use it to set up earlier files and link targets.
bool Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every name in the folder, hidden ones and links included.
std::string EntriesOf(const QString& directory)
{
    // The names are joined with '|' so a whole folder compares as one string. A result of just
    // "report.txt" shows no temporary or backup file was left beside it.
    return QDir(directory)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .join('|')
        .toStdString();
}

// dir holds the file under test. outside is a separate folder for link targets, so the tests can
// check that nothing there is created or written.
class FileReplaceTest : public ::testing::Test {
protected:
    // An ASSERT in SetUp stops the test before its body if either temporary folder could not be
    // made.
    void SetUp() override { ASSERT_TRUE(dir.isValid() && outside.isValid()); }

    QTemporaryDir dir;
    QTemporaryDir outside;
    // Members initialise in declaration order, and dir is declared above path, so dir already
    // exists when path is built from it.
    QString path = dir.filePath("report.txt");
};

TEST_F(FileReplaceTest, ANewFileGetsTheBytesAndTheUsualPermissions)
{
    ASSERT_TRUE(ReplaceFile(path, "first\r\n").ok());
    EXPECT_EQ(ReadAll(path), "first\r\n");
    EXPECT_EQ(EntriesOf(dir.path()), "report.txt");
    // As any new file of this process: what the umask leaves, not a temporary file's owner-only mode.
    const QString plain = outside.filePath("plain.txt");
    ASSERT_TRUE(Write(plain, "x"));
    // The reference file is made by a plain QFile write in the other folder, so both modes come
    // from the same process umask.
    EXPECT_EQ(QFile::permissions(path), QFile::permissions(plain));
}

TEST_F(FileReplaceTest, AnEarlierFileIsReplacedAndKeepsItsPermissions)
{
    ASSERT_TRUE(Write(path, "an earlier, longer text\r\n"));
    // A mode unlike the default, so keeping it cannot pass by chance.
    const QFile::Permissions chosen = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path, chosen));
    ASSERT_TRUE(ReplaceFile(path, "new\r\n").ok());
    EXPECT_EQ(ReadAll(path), "new\r\n");
    ASSERT_TRUE(ReplaceFile(path, "a snapshot\r\n", FileDurability::Snapshot).ok());
    EXPECT_EQ(ReadAll(path), "a snapshot\r\n");
    // ReadUser and WriteUser reflect the current user's access, which is set for our own file, so
    // they are masked out before the comparison with the chosen bits.
    EXPECT_EQ(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), chosen);
    EXPECT_EQ(EntriesOf(dir.path()), "report.txt");
}

// The symlink is made at path and points to target. makeFile and makeFolder say what is put at the
// target first; with neither, the link dangles.
struct LinkCase {
    const char* name;
    const char* target; // relative to the outside folder
    bool makeFile;
    bool makeFolder;
};

// Lets gtest print a failing parameter by its name rather than its raw bytes.
void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinkAtThePath : public FileReplaceTest, public ::testing::WithParamInterface<LinkCase> { };

// ReplaceFile must put a regular file where the link was instead of writing through the link.
TEST_P(LinkAtThePath, IsReplacedAndNothingOutsideIsWrittenOrCreated)
{
    const QString target = outside.filePath(GetParam().target);
    if (GetParam().makeFile) {
        ASSERT_TRUE(Write(target, "another program's file\n"));
    }
    if (GetParam().makeFolder) {
        ASSERT_TRUE(QDir().mkdir(target));
    }
    // The outside snapshot is taken before the link is made. The link itself lives in dir, so it
    // does not change this snapshot.
    const std::string outsideBefore = EntriesOf(outside.path());
    // QFile::link(target, linkName) makes path a symlink to target.
    ASSERT_TRUE(QFile::link(target, path));

    const FileWriteResult result = ReplaceFile(path, "report\r\n");
    ASSERT_TRUE(result.ok()) << result.reason.toStdString();
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(ReadAll(path), "report\r\n");
    EXPECT_EQ(EntriesOf(dir.path()), "report.txt");
    // For IntoAMissingFolder this also shows the missing folder was not created through the link.
    EXPECT_EQ(EntriesOf(outside.path()), outsideBefore);
    if (GetParam().makeFile) {
        EXPECT_EQ(ReadAll(target), "another program's file\n");
    }
    if (GetParam().makeFolder) {
        EXPECT_EQ(EntriesOf(target), "");
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, LinkAtThePath,
    ::testing::Values(LinkCase { "ToAFile", "elsewhere.txt", true, false },
        LinkCase { "ToNothing", "absent.txt", false, false },
        LinkCase { "IntoAMissingFolder", "missing/absent.txt", false, false },
        LinkCase { "ToAFolder", "folder", false, true }),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return std::string(info.param.name); });

// The inner block ends the FileSizeLimit before the checks, so the reads and the folder listing
// run without the limit.
TEST_F(FileReplaceTest, AFullDiskLeavesTheEarlierFileAndNothingBesideIt)
{
    const QByteArray earlier = "the earlier file\r\n";
    ASSERT_TRUE(ReplaceFile(path, earlier).ok());
    // A snapshot is not waited onto the disk, but a write the disk refuses fails it all the same.
    for (const FileDurability durability : { FileDurability::Synced, FileDurability::Snapshot }) {
        // 0 bytes of room refuses the first byte. 100 bytes lets part of the 4096 bytes be
        // written. Both a write that never starts and a short write must leave the earlier file
        // unchanged.
        for (const rlim_t room : { rlim_t(0), rlim_t(100) }) {
            SCOPED_TRACE(durability == FileDurability::Synced ? "synced" : "snapshot");
            FileWriteResult result;
            {
                FileSizeLimit limit(room);
                ASSERT_TRUE(limit.active());
                result = ReplaceFile(path, QByteArray(4096, 'x'), durability);
            }
            // A write the disk refuses is reported as CannotWrite, unlike the CannotCreate cases
            // further down.
            EXPECT_EQ(result.error, FileWriteError::CannotWrite) << room;
            EXPECT_FALSE(result.reason.isEmpty());
            EXPECT_EQ(ReadAll(path), earlier) << room;
            // No temporary file is left beside the name.
            EXPECT_EQ(EntriesOf(dir.path()), "report.txt") << room;
        }
    }
}

// Something at the name that is not a file, or a link to a device, a FIFO or a socket.
struct NotAFileCase {
    const char* name;
    // Makes it at `at`; `outside` is a folder of its own. False when this system cannot.
    std::function<bool(const QString& at, const QString& outside)> make;
    bool linked; // through ReplaceLinkedFile, as the settings and the phone book are written
    const char* reason;
};

void PrintTo(const NotAFileCase& c, std::ostream* os)
{
    *os << c.name;
}

// symlink_status does not follow links, so a link to a FIFO reads as a symlink, not a FIFO. The
// error code is ignored; comparing the type before and after is what matters.
std::filesystem::file_type TypeAt(const QString& path)
{
    std::error_code ignored;
    return std::filesystem::symlink_status(std::filesystem::path(path.toStdU16String()), ignored).type();
}

// Ignores the outside folder; it takes it only to match make's signature.
bool Fifo(const QString& at, const QString&)
{
    return specialfiles::MakeFifo(at);
}

// The FIFO is made in the outside folder and linked from the path. It fails if either step fails.
bool LinkToAFifoOutside(const QString& at, const QString& outside)
{
    const QString fifo = QDir(outside).filePath("fifo");
    return specialfiles::MakeFifo(fifo) && QFile::link(fifo, at);
}

// A node of the test's own where a fault could take one away (root), the
// system's where this process cannot make names beside it anyway.
QString NullDevice(const QString& outside)
{
    // Falls back to /dev/null when no device node can be made, typically without root.
    const QString own = QDir(outside).filePath("null");
    return specialfiles::MakeDeviceNode(own, specialfiles::Device::Null) ? own : QStringLiteral("/dev/null");
}

// Each reason is compared exactly with result.reason. Through ReplaceLinkedFile, a link to a FIFO
// or device expects the same reason as the FIFO or device itself. Through ReplaceFile, LinkToAFifo
// and LinkToADevice each expect a reason of their own.
const NotAFileCase kNotAFileCases[] = {
    { "Fifo", Fifo, false, "это канал (FIFO), а не файл" },
    { "Socket", [](const QString& at, const QString&) { return specialfiles::MakeSocket(at); }, false,
        "это сокет, а не файл" },
    { "DeviceNode",
        [](const QString& at, const QString&) { return specialfiles::MakeDeviceNode(at, specialfiles::Device::Null); },
        false, "это устройство, а не файл" },
    { "Folder", [](const QString& at, const QString&) { return QDir().mkdir(at); }, false, "это папка, а не файл" },
    { "LinkToADevice", [](const QString& at, const QString& outside) { return QFile::link(NullDevice(outside), at); },
        false, "это ссылка на устройство, а не файл" },
    { "LinkToAFifo", LinkToAFifoOutside, false, "это ссылка на канал (FIFO), а не файл" },
    { "LinkedFileIsAFifo", Fifo, true, "это канал (FIFO), а не файл" },
    { "LinkedFileLinksToAFifo", LinkToAFifoOutside, true, "это канал (FIFO), а не файл" },
    { "LinkedFileLinksToADevice",
        [](const QString& at, const QString& outside) { return QFile::link(NullDevice(outside), at); }, true,
        "это устройство, а не файл" },
};

class NotAFileAtThePath : public FileReplaceTest, public ::testing::WithParamInterface<NotAFileCase> { };

TEST_P(NotAFileAtThePath, IsRefusedBeforeAnythingIsCreatedAndStaysAsItWas)
{
    if (!GetParam().make(path, outside.path())) GTEST_SKIP() << "this system cannot make it here (a device needs root)";
    // The type at the path and both folders' listings are taken before the call, so the checks
    // below prove the refusal changed nothing.
    const std::filesystem::file_type before = TypeAt(path);
    const std::string folderBefore = EntriesOf(dir.path());
    const std::string outsideBefore = EntriesOf(outside.path());

    const FileWriteResult result
        = GetParam().linked ? ReplaceLinkedFile(path, "settings\r\n") : ReplaceFile(path, "report\r\n");
    // Every kind of non-file is refused as CannotCreate, with the case's own reason text.
    EXPECT_EQ(result.error, FileWriteError::CannotCreate);
    EXPECT_EQ(result.reason.toStdString(), GetParam().reason);
    EXPECT_EQ(TypeAt(path), before);
    EXPECT_EQ(EntriesOf(dir.path()), folderBefore);
    EXPECT_EQ(EntriesOf(outside.path()), outsideBefore);
}

INSTANTIATE_TEST_SUITE_P(Cases, NotAFileAtThePath, ::testing::ValuesIn(kNotAFileCases),
    [](const ::testing::TestParamInfo<NotAFileCase>& info) { return std::string(info.param.name); });

// ReplaceLinkedFile writes where the link leads. The link stays a link, the target gets the new
// bytes, and no temporary is left in the target's folder.
TEST_F(FileReplaceTest, ALinkedFileIsReplacedWhereTheLinkLeadsAndTheLinkStays)
{
    const QString target = outside.filePath("settings.ini");
    ASSERT_TRUE(Write(target, "[old]\r\n"));
    ASSERT_TRUE(QFile::link(target, path));
    ASSERT_TRUE(ReplaceLinkedFile(path, "[new]\r\n").ok());
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(ReadAll(target), "[new]\r\n");
    EXPECT_EQ(EntriesOf(outside.path()), "settings.ini");
}

TEST_F(FileReplaceTest, AMissingFolderOrANameTakenByAFolderCannotBeCreated)
{
    // The parent folder does not exist. This is refused as CannotCreate, and the folder is not
    // made on the way.
    const FileWriteResult missing = ReplaceFile(dir.filePath("missing/report.txt"), "x");
    EXPECT_EQ(missing.error, FileWriteError::CannotCreate);
    EXPECT_FALSE(missing.reason.isEmpty());
    EXPECT_FALSE(QDir(dir.filePath("missing")).exists());

    // A folder takes the name. It stays a folder, and nothing is created beside it.
    ASSERT_TRUE(QDir(dir.path()).mkdir("report.txt"));
    const FileWriteResult folder = ReplaceFile(path, "x");
    EXPECT_EQ(folder.error, FileWriteError::CannotCreate);
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(EntriesOf(dir.path()), "report.txt");
}

} // namespace
