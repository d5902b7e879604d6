#include "text/FileReplace.h"

#include "common/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every name in the folder, hidden ones and links included.
std::string EntriesOf(const QString& directory)
{
    return QDir(directory)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .join('|')
        .toStdString();
}

class FileReplaceTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid() && outside.isValid()); }

    QTemporaryDir dir;
    QTemporaryDir outside;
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
    EXPECT_EQ(QFile::permissions(path), QFile::permissions(plain));
}

TEST_F(FileReplaceTest, AnEarlierFileIsReplacedAndKeepsItsPermissions)
{
    ASSERT_TRUE(Write(path, "an earlier, longer text\r\n"));
    const QFile::Permissions chosen = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(path, chosen));
    ASSERT_TRUE(ReplaceFile(path, "new\r\n").ok());
    EXPECT_EQ(ReadAll(path), "new\r\n");
    EXPECT_EQ(QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser), chosen);
    EXPECT_EQ(EntriesOf(dir.path()), "report.txt");
}

struct LinkCase {
    const char* name;
    const char* target; // relative to the outside folder
    bool makeFile;
    bool makeFolder;
};

void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

class LinkAtThePath : public FileReplaceTest, public ::testing::WithParamInterface<LinkCase> { };

TEST_P(LinkAtThePath, IsReplacedAndNothingOutsideIsWrittenOrCreated)
{
    const QString target = outside.filePath(GetParam().target);
    if (GetParam().makeFile) {
        ASSERT_TRUE(Write(target, "another program's file\n"));
    }
    if (GetParam().makeFolder) {
        ASSERT_TRUE(QDir().mkdir(target));
    }
    const std::string outsideBefore = EntriesOf(outside.path());
    ASSERT_TRUE(QFile::link(target, path));

    const FileWriteResult result = ReplaceFile(path, "report\r\n");
    ASSERT_TRUE(result.ok()) << result.reason.toStdString();
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(ReadAll(path), "report\r\n");
    EXPECT_EQ(EntriesOf(dir.path()), "report.txt");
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

TEST_F(FileReplaceTest, AFullDiskLeavesTheEarlierFileAndNothingBesideIt)
{
    const QByteArray earlier = "the earlier file\r\n";
    ASSERT_TRUE(ReplaceFile(path, earlier).ok());
    for (const rlim_t room : { rlim_t(0), rlim_t(100) }) {
        FileWriteResult result;
        {
            FileSizeLimit limit(room);
            ASSERT_TRUE(limit.active());
            result = ReplaceFile(path, QByteArray(4096, 'x'));
        }
        EXPECT_EQ(result.error, FileWriteError::CannotWrite) << room;
        EXPECT_FALSE(result.reason.isEmpty());
        EXPECT_EQ(ReadAll(path), earlier) << room;
        EXPECT_EQ(EntriesOf(dir.path()), "report.txt") << room;
    }
}

TEST_F(FileReplaceTest, AMissingFolderOrANameTakenByAFolderCannotBeCreated)
{
    const FileWriteResult missing = ReplaceFile(dir.filePath("missing/report.txt"), "x");
    EXPECT_EQ(missing.error, FileWriteError::CannotCreate);
    EXPECT_FALSE(missing.reason.isEmpty());
    EXPECT_FALSE(QDir(dir.filePath("missing")).exists());

    ASSERT_TRUE(QDir(dir.path()).mkdir("report.txt"));
    const FileWriteResult folder = ReplaceFile(path, "x");
    EXPECT_EQ(folder.error, FileWriteError::CannotCreate);
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(EntriesOf(dir.path()), "report.txt");
}

} // namespace
