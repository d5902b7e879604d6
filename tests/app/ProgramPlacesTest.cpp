// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ProgramPlaces.h"
#include "app/Settings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One row of the choice table: the three flags fed to ChooseProgramPlaces and the directories the
// test expects back, with name becoming the generated test's name through the lambda at
// instantiation.
struct PlacesCase {
    const char* name;
    bool inStart;
    bool besideProgram;
    bool installed;
    const char* settingsDirectory; // where the settings file and the phone book are
    // Directory expected as the default reports folder, which differs from the settings directory
    // only in the installed-without-a-file row.
    const char* reportsDirectory;
};

class ProgramPlacesChoice : public ::testing::TestWithParam<PlacesCase> { };

// The start and program directories are fixed, so the rows vary only the three flags; the settings
// path is checked as the settings directory plus "/Mirat_modbus.ini", and the phone book is
// expected in that same directory.
TEST_P(ProgramPlacesChoice, FollowsAnExistingFileThenTheWayTheProgramWasInstalled)
{
    const PlacesCase& c = GetParam();
    PlaceFacts facts;
    facts.startDirectory = "/home/op/work";
    facts.programDirectory = "/usr/bin";
    facts.settingsInStartDirectory = c.inStart;
    facts.settingsBesideProgram = c.besideProgram;
    facts.installed = c.installed;
    facts.userConfigDirectory = "/home/op/.config/mirat-modbus";
    facts.userReportsDirectory = "/home/op/Documents/mirat-modbus";

    const ProgramPlaces places = ChooseProgramPlaces(facts);
    EXPECT_EQ(places.settingsPath, QString::fromLatin1(c.settingsDirectory) + "/Mirat_modbus.ini");
    EXPECT_EQ(places.phoneBookDirectory, QString::fromLatin1(c.settingsDirectory));
    EXPECT_EQ(places.defaultReportsDirectory, QString::fromLatin1(c.reportsDirectory));
}

// Read across the rows: a file in the start directory wins even when one also lies beside the
// program; otherwise a file beside the program wins, installed or not; with no file, an installed
// program uses the user's config and documents folders, and one not installed keeps everything in
// the start directory.
INSTANTIATE_TEST_SUITE_P(ProgramPlaces, ProgramPlacesChoice,
    ::testing::Values(PlacesCase { "InstalledWithoutAFileUsesTheUsersFolders", false, false, true,
                          "/home/op/.config/mirat-modbus", "/home/op/Documents/mirat-modbus" },
        PlacesCase { "AFileInTheStartDirectoryIsReadFirst", true, true, true, "/home/op/work", "/home/op/work" },
        PlacesCase { "AFileBesideTheProgramAsOnWindows", false, true, true, "/usr/bin", "/usr/bin" },
        PlacesCase {
            "NotInstalledKeepsEverythingInTheStartDirectory", false, false, false, "/home/op/work", "/home/op/work" },
        PlacesCase { "NotInstalledWithAFileBesideTheProgram", false, true, false, "/usr/bin", "/usr/bin" }),
    [](const ::testing::TestParamInfo<PlacesCase>& info) { return std::string(info.param.name); });

// Paths are expected to be judged by whole components, not by string prefix: "/usrlocal/bin" and
// "/tmp/opt/bin" are not installed, and "/usr/../home/op" is not installed even though it begins
// with "/usr/".
TEST(ProgramPlaces, InstalledMeansUnderUsrOrOpt)
{
    struct Case {
        const char* dir;
        bool installed;
    };
    for (const Case c : { Case { "/usr/bin", true }, Case { "/usr/local/bin", true }, Case { "/opt/mirat/bin", true },
             Case { "/usr", true }, Case { "/home/op/mirat-modbus/build/src", false }, Case { "/usrlocal/bin", false },
             Case { "/tmp/opt/bin", false }, Case { "/usr/../home/op", false } })
        EXPECT_EQ(IsInstalledProgramDirectory(QString::fromLatin1(c.dir)), c.installed) << c.dir;
}

// ProgramPlacesIn puts the settings file, the phone book and the reports in the one directory
// given, with the same file name the chooser uses.
TEST(ProgramPlaces, EverythingInOneDirectory)
{
    const ProgramPlaces places = ProgramPlacesIn("/srv/meters");
    EXPECT_EQ(places.settingsPath, "/srv/meters/Mirat_modbus.ini");
    EXPECT_EQ(places.phoneBookDirectory, "/srv/meters");
    EXPECT_EQ(places.defaultReportsDirectory, "/srv/meters");
}

// Two fresh temporary directories hold no settings file and are not under /usr or /opt, so all
// three flags start false; an empty file at SettingsPathIn(program) is then enough to set
// settingsBesideProgram, and the chooser picks that file.
TEST(ProgramPlaces, FactsComeFromTheFilesOnDisk)
{
    QTemporaryDir start, program;
    ASSERT_TRUE(start.isValid() && program.isValid());
    PlaceFacts facts = GatherPlaceFacts(start.path(), program.path());
    EXPECT_FALSE(facts.settingsInStartDirectory);
    EXPECT_FALSE(facts.settingsBesideProgram);
    EXPECT_FALSE(facts.installed);

    QFile beside(SettingsPathIn(program.path()));
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    beside.close();
    facts = GatherPlaceFacts(start.path(), program.path());
    EXPECT_FALSE(facts.settingsInStartDirectory);
    EXPECT_TRUE(facts.settingsBesideProgram);
    EXPECT_EQ(ChooseProgramPlaces(facts).settingsPath, SettingsPathIn(program.path()));
}

TEST(ProgramPlaces, AnInstalledProgramFindsTheUsersFolders)
{
    // Uses the real user folders of the machine running the test, and skips when a settings file
    // in the temp directory or in /usr/bin would change the facts.
    const PlaceFacts facts = GatherPlaceFacts(QDir::tempPath(), "/usr/bin");
    ASSERT_TRUE(facts.installed);
    if (facts.settingsInStartDirectory || facts.settingsBesideProgram)
        GTEST_SKIP() << "a settings file lies in the way";
    EXPECT_TRUE(facts.userConfigDirectory.endsWith("/mirat-modbus")) << facts.userConfigDirectory.toStdString();
    EXPECT_TRUE(facts.userReportsDirectory.endsWith("/mirat-modbus")) << facts.userReportsDirectory.toStdString();
    // Config and reports folders must be distinct even though both end in the program's folder
    // name.
    EXPECT_NE(facts.userConfigDirectory, facts.userReportsDirectory);
}

} // namespace
