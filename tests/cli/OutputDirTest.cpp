// SPDX-License-Identifier: GPL-3.0-or-later
#include "CliTestSupport.h"

#include "cli/OutputDir.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace clitest;

namespace {

// One row of the folder-name table: the name shown in test listings, the meter name given to
// MeterFolderName, and the folder name it must return.
struct FolderCase {
    const char* name;
    const char* meter;
    const char* folder;
};

// The case's name, not its bytes, in test listings.
void PrintTo(const FolderCase& c, std::ostream* os)
{
    *os << c.name;
}

// The expected names pin the rules: slashes, backslashes, colons, spaces and control characters
// become underscores. A leading or trailing dot becomes an underscore while inner dots stay.
// Surrounding spaces are trimmed, an empty name gives "_", and a Windows device name gets a
// leading underscore.
const FolderCase kFolders[] = {
    { "plain", "boiler-1", "boiler-1" },
    { "cyrillic_kept", "Котельная_2", "Котельная_2" },
    { "space_replaced", "Котельная 2", "Котельная_2" },
    { "dot_dot", "..", "__" },
    { "single_dot", ".", "_" },
    { "hidden", ".secret", "_secret" },
    { "climbs_up", "../../etc", "_._.._etc" },
    { "absolute", "/etc/passwd", "_etc_passwd" },
    { "backslashes", "..\\..\\win", "_._.._win" },
    { "drive_letter", "C:x", "C_x" },
    { "trailing_dot", "meter.", "meter_" },
    { "inner_dots_kept", "a..b", "a..b" },
    { "windows_device", "con", "_con" },
    { "windows_device_with_extension", "COM1.log", "_COM1.log" },
    { "empty", "", "_" },
    { "surrounding_spaces", "  pump  ", "pump" },
    { "control_char", "a\nb", "a_b" },
};

class MeterFolder : public ::testing::TestWithParam<FolderCase> { };

// The name is checked on disk twice: before creation the joined path's parent must be the
// temporary folder, and after MakeOutputDir the resolved path must still sit directly inside it.
TEST_P(MeterFolder, IsOneSafeLevelInsideTheOutputFolder)
{
    const QString folder = MeterFolderName(QString::fromUtf8(GetParam().meter));
    EXPECT_EQ(folder, QString::fromUtf8(GetParam().folder));

    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString path = MeterOutputDir(out.path(), QString::fromUtf8(GetParam().meter));
    EXPECT_EQ(QFileInfo(path).absoluteDir().canonicalPath(), QDir(out.path()).canonicalPath());
    ASSERT_FALSE(MakeOutputDir(path).has_value());
    EXPECT_EQ(QFileInfo(QFileInfo(path).canonicalFilePath()).dir().canonicalPath(), QDir(out.path()).canonicalPath());
}

// The last argument names each instance after its row, so the listing shows
// OutputDir/MeterFolder.IsOneSafeLevelInsideTheOutputFolder/dot_dot rather than an index.
INSTANTIATE_TEST_SUITE_P(OutputDir, MeterFolder, ::testing::ValuesIn(kFolders),
    [](const ::testing::TestParamInfo<FolderCase>& info) { return std::string(info.param.name); });

TEST(OutputDir, ALongNameIsCut)
{
    // 200 characters come back as 64, the length folder names are cut to.
    EXPECT_EQ(MeterFolderName(QString(200, QLatin1Char('x'))).size(), 64);
}

// An empty optional means success; all three missing levels must be made in one call, and a second
// call on the existing folder must succeed too.
TEST(OutputDir, MakesNestedFoldersAndAcceptsOneThatExists)
{
    QTemporaryDir out;
    const QString path = out.filePath(QStringLiteral("night/2024/boiler"));
    EXPECT_FALSE(MakeOutputDir(path).has_value());
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_FALSE(MakeOutputDir(path).has_value());
}

// A plain file where a folder should go must give a non-empty reason, both for the file's own path
// and for a folder below it.
TEST(OutputDir, AFileInTheWayGivesTheReason)
{
    QTemporaryDir out;
    const QString file = out.filePath(QStringLiteral("boiler"));
    ASSERT_TRUE(WriteFile(file, "x"));
    const auto reason = MakeOutputDir(file);
    ASSERT_TRUE(reason.has_value());
    EXPECT_FALSE(reason->isEmpty());
    const auto below = MakeOutputDir(out.filePath(QStringLiteral("boiler/inner")));
    ASSERT_TRUE(below.has_value());
    EXPECT_FALSE(below->isEmpty());
}

} // namespace
