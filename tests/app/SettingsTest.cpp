#include "app/Settings.h"
#include "app/IniFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

class SettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path = SettingsPathIn(dir.path());
};

TEST_F(SettingsTest, FileLiesInTheGivenDirectory)
{
    EXPECT_EQ(path, dir.path() + "/Mirat_modbus.ini");
}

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

TEST_F(SettingsTest, ModemIsTrueForAnyNonZeroNumber)
{
    for (const auto& [text, expected] : { std::pair { "1", true }, { "0", false }, { "7", true }, { "yes", false } }) {
        writeFile(path, QByteArray("[Serial]\nModem=") + text + "\n");
        ConnectionSettingsData settings;
        LoadSettings(settings, path);
        EXPECT_EQ(settings.Modem, expected) << text;
    }
}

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

TEST_F(SettingsTest, AFailedSaveSaysSo)
{
    // A directory where the file should be: nothing can be written in its place.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Mirat_modbus.ini"));
    EXPECT_FALSE(SaveSettings(ConnectionSettingsData {}, path));
    EXPECT_FALSE(SaveSettings(ConnectionSettingsData {}, dir.path() + "/missing/dir/Mirat_modbus.ini"));
}

TEST(IniFile, KeysAndSectionsMatchWithoutCaseAndLineEndsMayBeAnyKind)
{
    const IniFile ini = IniFile::parse("[serial]\rbaudrate = 1200\n[ETHERNET]\r\nip_addr=10.0.0.1");
    EXPECT_EQ(ini.value("Serial", "Baudrate"), "1200");
    EXPECT_EQ(ini.value("Ethernet", "IP_Addr"), "10.0.0.1");
    EXPECT_FALSE(ini.value("Serial", "IP_Addr"));
}

TEST(IniFile, NewKeyGoesToTheEndOfItsSectionNotAfterBlankLines)
{
    IniFile ini = IniFile::parse("[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    ini.setValue("A", "z", "3");
    EXPECT_EQ(ini.text(), "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n");
}

} // namespace
