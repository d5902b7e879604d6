// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Settings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The text a save writes from default ConnectionSettingsData into empty text: three sections in
// fixed order, keys in fixed order, CRLF line ends; tests append the expected new sections to it.
const std::string kDefaults = "[Communication]\r\nType=0\r\nNetAddr=1\r\n"
                              "[Ethernet]\r\nIP_Addr=192.168.0.1\r\nPort=502\r\n"
                              "[Serial]\r\nPort=0\r\nBaudrate=9600\r\nBits=3\r\nParity=2\r\nStopBits=0\r\nDelay=100\r\n"
                              "Modem=0\r\n";

// The old text has no [Program] section, so loading resets the program settings to their defaults,
// and saving keeps every byte, including the comment and [Later], except the one value line
// written again.
TEST(ProgramSettings, AFileWithoutTheSectionKeepsItsBytesAndTheDefaults)
{
    // As an operator's file from before: odd spacing, a comment, an unknown section.
    const std::string old = "[Communication]\r\nType = 1\r\nNetAddr=7\r\n; kept\r\n[Ethernet]\r\nIP_Addr=10.0.0.7\r\n"
                            "Port=502\r\n[Serial]\r\nPort=0\r\nBaudrate=9600\r\nBits=3\r\nParity=2\r\nStopBits=0\r\n"
                            "Delay=100\r\nModem=0\r\n[Later]\r\nWhatever=1\r\n";
    ConnectionSettingsData settings;
    ProgramSettings program;
    // Set before loading so the equality below proves the load clears it rather than merging into
    // it.
    program.reportsDirectory = "left over";
    LoadSettingsFromText(settings, program, old);
    EXPECT_EQ(program, ProgramSettings {});
    EXPECT_EQ(settings.NetAddr, 7);
    settings.Type = 1; // as loaded: the save writes "Type=1" in place of "Type = 1"
    const std::string saved = SettingsTextAfterSave(settings, program, old);
    std::string expected = old;
    // 8 is the length of "Type = 1", so exactly that line's text is swapped for the form the save
    // writes.
    expected.replace(expected.find("Type = 1"), 8, "Type=1");
    EXPECT_EQ(saved, expected);
}

// With empty old text the [Program] section is appended after the defaults; the UTF-8 Cyrillic
// path survives the save and reload unchanged, and a second save over the first output is
// byte-identical.
TEST(ProgramSettings, TheReportsFolderGoesIntoItsOwnSectionAfterTheOthers)
{
    ConnectionSettingsData settings;
    ProgramSettings program;
    program.reportsDirectory = QString::fromUtf8("/home/оператор/Отчёты МИРАТ");
    const std::string saved = SettingsTextAfterSave(settings, program, "");
    EXPECT_EQ(saved, kDefaults + "[Program]\r\nReportsDirectory=/home/оператор/Отчёты МИРАТ\r\n");

    ConnectionSettingsData reloaded;
    ProgramSettings reloadedProgram;
    LoadSettingsFromText(reloaded, reloadedProgram, saved);
    EXPECT_EQ(reloadedProgram, program);
    EXPECT_EQ(reloaded, settings);
    // Saved again unchanged, byte for byte.
    EXPECT_EQ(SettingsTextAfterSave(reloaded, reloadedProgram, saved), saved);
}

// [Store] is appended after [Program] when both are set; an empty reportsDirectory writes no
// [Program] section at all, as the first case's tail shows.
TEST(ProgramSettings, TheStoreGoesIntoASectionOfItsOwnAfterTheOthers)
{
    struct Case {
        const char* name;
        ProgramSettings program;
        std::string expectedTail;
    };
    const Case cases[] = {
        { "an SQLite file",
            { .reportsDirectory = {}, .storeLocation = QString::fromUtf8("/home/оператор/счётчики.sqlite") },
            "[Store]\r\nLocation=/home/оператор/счётчики.sqlite\r\n" },
        { "a PostgreSQL address beside the reports folder",
            { .reportsDirectory = "/srv/r", .storeLocation = "postgresql://meters@db.example/meters" },
            "[Program]\r\nReportsDirectory=/srv/r\r\n[Store]\r\nLocation=postgresql://meters@db.example/meters\r\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty old text, so the whole output is the defaults plus the expected tail and nothing
        // else.
        const std::string saved = SettingsTextAfterSave(ConnectionSettingsData {}, c.program, "");
        EXPECT_EQ(saved, kDefaults + c.expectedTail);
        ConnectionSettingsData reloaded;
        ProgramSettings reloadedProgram;
        LoadSettingsFromText(reloaded, reloadedProgram, saved);
        EXPECT_EQ(reloadedProgram, c.program);
        EXPECT_EQ(SettingsTextAfterSave(reloaded, reloadedProgram, saved), saved);
    }
}

// An unknown section between the defaults and [Program] keeps its place, and the changed value is
// rewritten inside the existing [Program] section rather than in a new one.
TEST(ProgramSettings, AnotherNewSectionBesideItIsKept)
{
    const std::string withBoth = kDefaults + "[Printer]\r\nName=meters\r\n[Program]\r\nReportsDirectory=/srv/r\r\n";
    ConnectionSettingsData settings;
    ProgramSettings program;
    LoadSettingsFromText(settings, program, withBoth);
    EXPECT_EQ(program.reportsDirectory, "/srv/r");
    program.reportsDirectory = "/srv/other";
    EXPECT_EQ(SettingsTextAfterSave(settings, program, withBoth),
        kDefaults + "[Printer]\r\nName=meters\r\n[Program]\r\nReportsDirectory=/srv/other\r\n");
}

// Round trip through a real file in a temporary directory, with storeLocation left empty.
TEST(ProgramSettings, TheFileOnDiskCarriesBoth)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = SettingsPathIn(dir.path());
    ConnectionSettingsData settings;
    settings.NetAddr = 9;
    ProgramSettings program { .reportsDirectory = "/data/reports", .storeLocation = {} };
    ASSERT_TRUE(SaveSettings(settings, program, path));

    ConnectionSettingsData loaded;
    ProgramSettings loadedProgram;
    LoadSettings(loaded, loadedProgram, path);
    EXPECT_EQ(loaded.NetAddr, 9);
    EXPECT_EQ(loadedProgram.reportsDirectory, "/data/reports");

    // The old two-argument load reads the same file and ignores the section.
    ConnectionSettingsData plain;
    // The two-argument LoadSettings must yield the same connection settings as the three-argument
    // one, though the file also holds [Program].
    LoadSettings(plain, path);
    EXPECT_EQ(plain, loaded);
}

} // namespace
