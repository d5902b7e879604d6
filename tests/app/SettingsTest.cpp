// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Settings.h"
#include "app/IniFile.h"
#include "common/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives an empty array when the file cannot be opened, so a missing file compares equal to an
// empty one.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An ASSERT inside a void helper ends only this helper on failure, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Each test gets a fresh temporary directory; path is declared after dir, and members initialise
// in declaration order, so dir.path() is ready when SettingsPathIn runs.
class SettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = SettingsPathIn(dir.path());
};

TEST_F(SettingsTest, FileLiesInTheGivenDirectory)
{
    EXPECT_EQ(path, dir.path() + "/Mirat_modbus.ini");
}

// Loading a missing file resets every field to its default, so Type 5 becomes 0; the first save
// into no file writes all three sections in fixed order with CRLF ends.
TEST_F(SettingsTest, MissingFileGivesTheDefaultsAndTheFirstSaveWritesThemInOrder)
{
    ConnectionSettingsData settings;
    settings.Type = 5;
    LoadSettings(settings, path);
    EXPECT_EQ(settings, ConnectionSettingsData {});
    ASSERT_TRUE(SaveSettings(settings, path));
    EXPECT_EQ(readFile(path),
        "[Communication]\r\nType=0\r\nNetAddr=1\r\n"
        "[Ethernet]\r\nIP_Addr=192.168.0.1\r\nPort=502\r\n"
        "[Serial]\r\nPort=0\r\nBaudrate=9600\r\nBits=3\r\nParity=2\r\nStopBits=0\r\nDelay=100\r\nModem=0\r\n");
}

TEST_F(SettingsTest, ValuesThatDoNotConvertKeepTheirDefaults)
{
    // Each value shows one conversion rule: "abc" and an empty value fail and keep the default
    // 9600 and 2, " 2 " is trimmed and read, "-5" is taken as is, and "0x10" is read as
    // hexadecimal, giving 16.
    writeFile(path, "[Serial]\nBaudrate=abc\nModem=1\nBits= 2 \nParity=\nDelay=-5\n[Communication]\nNetAddr=0x10\n");
    ConnectionSettingsData settings;
    LoadSettings(settings, path);
    EXPECT_EQ(settings.Baudrate, 9600);
    EXPECT_TRUE(settings.Modem);
    EXPECT_EQ(settings.Bits, 2);
    EXPECT_EQ(settings.Parity, 2);
    EXPECT_EQ(settings.Delay, -5); // taken unchecked
    EXPECT_EQ(settings.NetAddr, 16);
}

// Modem is read as a number, so 1 and 7 are true and 0 is false, while "yes" does not convert and
// leaves the default false.
TEST_F(SettingsTest, ModemIsTrueForAnyNonZeroNumber)
{
    for (const auto& [text, expected] : { std::pair { "1", true }, { "0", false }, { "7", true }, { "yes", false } }) {
        writeFile(path, QByteArray("[Serial]\nModem=") + text + "\n");
        ConnectionSettingsData settings;
        LoadSettings(settings, path);
        EXPECT_EQ(settings.Modem, expected) << text;
    }
}

// Port is a key in both [Ethernet] and [Serial]; lookups go by section, so changing SerialPort
// rewrites only the [Serial] key and 1502 survives.
TEST_F(SettingsTest, TheTwoPortKeysStayIndependent)
{
    writeFile(path, "[Ethernet]\r\nPort=1502\r\n[Serial]\r\nPort=3\r\n");
    ConnectionSettingsData settings;
    LoadSettings(settings, path);
    EXPECT_EQ(settings.EthernetPort, 1502);
    EXPECT_EQ(settings.SerialPort, 3);
    settings.SerialPort = 4;
    ASSERT_TRUE(SaveSettings(settings, path));
    ConnectionSettingsData again;
    LoadSettings(again, path);
    EXPECT_EQ(again.EthernetPort, 1502);
    EXPECT_EQ(again.SerialPort, 4);
}

// The save edits values in place: the leading comment, the unknown key, the blank line and the
// unknown section stay, and Baudrate is replaced once rather than appended.
TEST_F(SettingsTest, CommentsAndUnknownKeysSurviveASave)
{
    writeFile(
        path, "; written by hand\r\n[Serial]\r\nBaudrate=19200\r\nOperator=Ivanov\r\n\r\n[Extra]\r\nKey=Value\r\n");
    ConnectionSettingsData settings;
    LoadSettings(settings, path);
    settings.Baudrate = 38400;
    ASSERT_TRUE(SaveSettings(settings, path));
    const QByteArray text = readFile(path);
    EXPECT_TRUE(text.startsWith("; written by hand\r\n[Serial]\r\nBaudrate=38400\r\nOperator=Ivanov\r\n"))
        << text.data();
    EXPECT_TRUE(text.contains("[Extra]\r\nKey=Value\r\n"));
    EXPECT_EQ(text.count("Baudrate="), 1);
}

// Both a directory standing at the file's name and a missing parent directory make SaveSettings
// return false.
TEST_F(SettingsTest, AFailedSaveSaysSo)
{
    // A directory where the file should be: nothing can be written in its place.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Mirat_modbus.ini"));
    EXPECT_FALSE(SaveSettings(ConnectionSettingsData {}, path));
    EXPECT_FALSE(SaveSettings(ConnectionSettingsData {}, dir.path() + "/missing/dir/Mirat_modbus.ini"));
}

// With the size limit active only inside the block, the save fails; afterwards the earlier file is
// unchanged and the directory holds only the settings file, so no partial or temporary file is
// left behind.
TEST_F(SettingsTest, ASaveOnAFullDiskKeepsTheEarlierFile)
{
    ConnectionSettingsData settings;
    settings.Baudrate = 1200;
    ASSERT_TRUE(SaveSettings(settings, path));
    const QByteArray earlier = readFile(path);
    settings.Baudrate = 19200;
    {
        FileSizeLimit limit(16);
        ASSERT_TRUE(limit.active());
        EXPECT_FALSE(SaveSettings(settings, path));
    }
    EXPECT_EQ(readFile(path), earlier);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { "Mirat_modbus.ini" });
}

// Settings kept elsewhere behind a link of the file's name (the operator's
// choice): the file the link names is replaced whole, and the link stays.
TEST_F(SettingsTest, ALinkOfTheFilesNameStaysAndTheFileItNamesIsReplacedWhole)
{
    // After the save the name is still a link, the shared file holds the new Type, and the outside
    // folder holds only shared.ini, so nothing is left beside the target.
    QTemporaryDir outside;
    ASSERT_TRUE(outside.isValid());
    const QString shared = outside.filePath("shared.ini");
    writeFile(shared, "[Communication]\r\nType=1\r\n");
    ASSERT_TRUE(QFile::link(shared, path));
    ConnectionSettingsData settings;
    LoadSettings(settings, path); // read through the link, as the operator left it
    EXPECT_EQ(settings.Type, 1);
    settings.Type = 0;
    ASSERT_TRUE(SaveSettings(settings, path));
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    ConnectionSettingsData reloaded;
    LoadSettings(reloaded, shared);
    EXPECT_EQ(reloaded.Type, 0);
    EXPECT_EQ(QDir(outside.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { "shared.ini" });
}

// Parsing accepts bare CR, bare LF and CRLF line ends, trims blanks around '=' and matches names
// without case; a key asked for in a section that lacks it gives no value, even when another
// section has it.
TEST(IniFile, KeysAndSectionsMatchWithoutCaseAndLineEndsMayBeAnyKind)
{
    const IniFile ini = IniFile::parse("[serial]\rbaudrate = 1200\n[ETHERNET]\r\nip_addr=10.0.0.1");
    EXPECT_EQ(ini.value("Serial", "Baudrate"), "1200");
    EXPECT_EQ(ini.value("Ethernet", "IP_Addr"), "10.0.0.1");
    EXPECT_FALSE(ini.value("Serial", "IP_Addr"));
}

// A new key is inserted after the last key line of its section, ahead of the blank line that
// separates it from the next section.
TEST(IniFile, NewKeyGoesToTheEndOfItsSectionNotAfterBlankLines)
{
    IniFile ini = IniFile::parse("[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    ini.setValue("A", "z", "3");
    EXPECT_EQ(ini.text(), "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n");
}

TEST_F(SettingsTest, AByteOrderMarkIsSkippedOnReadingAndNotWrittenBack)
{
    // As common editors save it: the first section used to be lost, and the next save wrote it twice.
    writeFile(path, "\xEF\xBB\xBF[Communication]\r\nType=1\r\nNetAddr=7\r\n[Ethernet]\r\nIP_Addr=10.0.0.5\r\n");
    ConnectionSettingsData settings;
    LoadSettings(settings, path);
    EXPECT_EQ(settings.Type, 1);
    EXPECT_EQ(settings.NetAddr, 7);
    EXPECT_EQ(settings.IP_Addr, "10.0.0.5");
    ASSERT_TRUE(SaveSettings(settings, path));
    const QByteArray text = readFile(path);
    EXPECT_TRUE(text.startsWith("[Communication]\r\nType=1\r\nNetAddr=7\r\n")) << text.data();
    // Each section must appear once, which shows the save found the sections behind the mark
    // instead of appending them again.
    EXPECT_EQ(text.count("[Communication]"), 1);
    EXPECT_EQ(text.count("[Ethernet]"), 1);
    EXPECT_EQ(text.count("[Serial]"), 1);
}

// A plain dotted address is loaded as the same text, with the port beside it read independently.
TEST_F(SettingsTest, AddressesInThePlainDottedFormLoadAsBefore)
{
    writeFile(path, "[Ethernet]\r\nIP_Addr=192.168.0.10\r\nPort=1502\r\n");
    ConnectionSettingsData settings;
    LoadSettings(settings, path);
    EXPECT_EQ(settings.IP_Addr, "192.168.0.10");
    EXPECT_EQ(settings.EthernetPort, 1502);
}

// Three inputs: empty text, messy text (a mark, a bare CR, blank lines, a spaced header with a
// comment, a spaced key) and duplicated text (a key before any section, a repeated key, a repeated
// section, a hex value); for each, saving over the first output changes nothing, reloading gives
// the same settings, and no mark is written.
TEST(SettingsText, ASecondSaveIsByteIdenticalToTheFirstAndLoadsTheSameSettings)
{
    const char* const texts[] = {
        "",
        "\xEF\xBB\xBF[serial]\rModem=5\n\n[ Ethernet ] ; by hand\r\n  ip_addr =  1.2.3.4  \r\n",
        "Type=9\r\n[Communication]\r\nType=1\r\nType=2\r\n[Serial]\r\n[Communication]\r\nNetAddr=0x20\r\n",
    };
    for (const char* text : texts) {
        ConnectionSettingsData loaded;
        LoadSettingsFromText(loaded, text);
        const std::string first = SettingsTextAfterSave(loaded, text);
        EXPECT_EQ(SettingsTextAfterSave(loaded, first), first) << text;
        ConnectionSettingsData reloaded;
        LoadSettingsFromText(reloaded, first);
        EXPECT_EQ(reloaded, loaded) << text;
        EXPECT_EQ(first.find("\xEF\xBB\xBF"), std::string::npos) << text;
    }
}

// Keys the text lacks keep their defaults, so Type stays 0.
TEST(SettingsText, FillsFromTheTextAsTheFileWould)
{
    ConnectionSettingsData settings;
    LoadSettingsFromText(settings, "[Serial]\nBaudrate=19200\nModem=1\n[Ethernet]\nPort=1502\n");
    EXPECT_EQ(settings.Baudrate, 19200);
    EXPECT_TRUE(settings.Modem);
    EXPECT_EQ(settings.EthernetPort, 1502);
    EXPECT_EQ(settings.Type, 0);
}

// section is the name looked up; headers is how many header lines for it the text is expected to
// hold.
struct HeaderCase {
    const char* name;
    const char* text;
    const char* section;
    std::size_t headers;
};

class IniHeaders : public ::testing::TestWithParam<HeaderCase> { };

// setValue adds a header only when none exists, so the count becomes max(headers, 1), and the new
// key must then read back from the section.
TEST_P(IniHeaders, AreRecognisedSoASaveNeverAddsTheSectionAgain)
{
    IniFile ini = IniFile::parse(GetParam().text);
    EXPECT_EQ(ini.headerCount(GetParam().section), GetParam().headers);
    ini.setValue(GetParam().section, "Key", "1");
    EXPECT_EQ(ini.headerCount(GetParam().section), std::max<std::size_t>(GetParam().headers, 1));
    EXPECT_EQ(ini.value(GetParam().section, "Key"), "1");
}

// A header counts despite leading marks, a comment after the bracket, blanks inside or around the
// brackets, or another case; a header written twice counts twice; no closing bracket, a
// commented-out header or empty text count none.
INSTANTIATE_TEST_SUITE_P(IniFile, IniHeaders,
    ::testing::Values(HeaderCase { "ByteOrderMarkBeforeTheFirst", "\xEF\xBB\xBF[Serial]\r\n", "Serial", 1 },
        HeaderCase { "TwoByteOrderMarks", "\xEF\xBB\xBF\xEF\xBB\xBF[Serial]\r\n", "Serial", 1 },
        HeaderCase { "CommentAfterTheBracket", "[Serial] ; the line\r\n", "Serial", 1 },
        HeaderCase { "BlanksInside", "  [ Serial ]  \r\n", "Serial", 1 },
        HeaderCase { "OtherCase", "[SERIAL]\r\n", "Serial", 1 },
        HeaderCase { "WrittenTwiceByHand", "[Serial]\r\nA=1\r\n[Other]\r\n[Serial]\r\n", "Serial", 2 },
        HeaderCase { "NoClosingBracket", "[Serial\r\n", "Serial", 0 },
        HeaderCase { "CommentedOut", "; [Serial]\r\n", "Serial", 0 }, HeaderCase { "Missing", "", "Serial", 0 }),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST(IniFile, AByteOrderMarkIsNeverWrittenBack)
{
    // The mark at the very start is dropped from the text the file writes back.
    IniFile ini = IniFile::parse("\xEF\xBB\xBF[A]\r\nx=1\r\n");
    EXPECT_EQ(ini.text(), "[A]\r\nx=1\r\n");
    // Only at the very start is it a mark; elsewhere the bytes are the file's own.
    EXPECT_EQ(IniFile::parse("[A]\r\nx=\xEF\xBB\xBF\r\n").value("A", "x"), "\xEF\xBB\xBF");
}

} // namespace
