// SPDX-License-Identifier: GPL-3.0-or-later
// The gateway's values in the settings file: a section of their own after all
// the others, the eleven keys of old untouched, and an older program's
// reading and saving of a newer file.

#include "app/IniFile.h"
#include "app/Settings.h"
#include "text/IntegerText.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The exact text a save writes for TcpSettings with nothing else set: the eleven keys in three
// sections, each line ended by CR LF. The tests compare against it byte for byte, so the Serial
// values here must equal ConnectionSettingsData's defaults.
const std::string kEleven = "[Communication]\r\nType=1\r\nNetAddr=7\r\n"
                            "[Ethernet]\r\nIP_Addr=10.0.0.5\r\nPort=4001\r\n"
                            "[Serial]\r\nPort=0\r\nBaudrate=9600\r\nBits=3\r\nParity=2\r\nStopBits=0\r\nDelay=100\r\n"
                            "Modem=0\r\n";

// Ethernet values over the defaults, with the gateway fields left as they come; the older program
// must read this same value back.
ConnectionSettingsData TcpSettings()
{
    ConnectionSettingsData s;
    s.Type = 1;
    s.NetAddr = 7;
    s.IP_Addr = "10.0.0.5";
    s.EthernetPort = 4001;
    return s;
}

// The reading and saving of the program before gateways, kept as it was: the
// eleven keys over the same INI file, and nothing else.
struct OlderProgram {
    // A missing key, or a text StrToInt cannot read, gives the fallback.
    static std::int32_t readInteger(const IniFile& ini, const char* section, const char* key, std::int32_t fallback)
    {
        const std::optional<std::string> text = ini.value(section, key);
        if (!text) return fallback;
        return StrToInt(std::string_view(*text)).value_or(fallback);
    }

    // Every key falls back to a default-constructed value, Modem counts as on for any nonzero
    // number, and the gateway fields are never read, so they keep their defaults.
    static ConnectionSettingsData load(std::string_view text)
    {
        const IniFile ini = IniFile::parse(text);
        const ConnectionSettingsData d;
        ConnectionSettingsData s;
        s.Type = readInteger(ini, "Communication", "Type", d.Type);
        s.NetAddr = readInteger(ini, "Communication", "NetAddr", d.NetAddr);
        s.SerialPort = readInteger(ini, "Serial", "Port", d.SerialPort);
        s.Baudrate = readInteger(ini, "Serial", "Baudrate", d.Baudrate);
        s.Bits = readInteger(ini, "Serial", "Bits", d.Bits);
        s.Parity = readInteger(ini, "Serial", "Parity", d.Parity);
        s.StopBits = readInteger(ini, "Serial", "StopBits", d.StopBits);
        s.Delay = readInteger(ini, "Serial", "Delay", d.Delay);
        s.Modem = readInteger(ini, "Serial", "Modem", 0) != 0;
        const std::optional<std::string> ip = ini.value("Ethernet", "IP_Addr");
        s.IP_Addr = ip ? QString::fromStdString(*ip) : d.IP_Addr;
        s.EthernetPort = readInteger(ini, "Ethernet", "Port", d.EthernetPort);
        return s;
    }

    static std::string save(const ConnectionSettingsData& s, std::string_view existing)
    {
        // setValue works on the parsed existing text, so sections and keys this program does not
        // know, such as [Gateway] and [Program], come out of ini.text() unchanged; the
        // older-program test relies on that.
        IniFile ini = IniFile::parse(existing);
        ini.setValue("Communication", "Type", std::to_string(s.Type));
        ini.setValue("Communication", "NetAddr", std::to_string(s.NetAddr));
        ini.setValue("Ethernet", "IP_Addr", s.IP_Addr.toStdString());
        ini.setValue("Ethernet", "Port", std::to_string(s.EthernetPort));
        ini.setValue("Serial", "Port", std::to_string(s.SerialPort));
        ini.setValue("Serial", "Baudrate", std::to_string(s.Baudrate));
        ini.setValue("Serial", "Bits", std::to_string(s.Bits));
        ini.setValue("Serial", "Parity", std::to_string(s.Parity));
        ini.setValue("Serial", "StopBits", std::to_string(s.StopBits));
        ini.setValue("Serial", "Delay", std::to_string(s.Delay));
        ini.setValue("Serial", "Modem", s.Modem ? "1" : "0");
        return ini.text();
    }
};

// One save case; name becomes the instantiated test's name through the lambda given to
// INSTANTIATE_TEST_SUITE_P.
struct SaveCase {
    const char* name;
    bool rtuOverTcp;
    int unitId;
    QString reportsDirectory;
    std::string tail; // what follows the eleven keys
};

class GatewaySettingsSave : public ::testing::TestWithParam<SaveCase> { };

TEST_P(GatewaySettingsSave, WritesTheSectionAfterAllTheOthersAndReadsItBack)
{
    const SaveCase& c = GetParam();
    ConnectionSettingsData settings = TcpSettings();
    settings.RtuOverTcp = c.rtuOverTcp;
    settings.UnitId = c.unitId;
    const ProgramSettings program { .reportsDirectory = c.reportsDirectory, .storeLocation = {} };
    // Saved over an empty text, so the whole file is this save's own output.
    const std::string saved = SettingsTextAfterSave(settings, program, "");
    EXPECT_EQ(saved, kEleven + c.tail);

    ConnectionSettingsData reloaded;
    ProgramSettings reloadedProgram;
    LoadSettingsFromText(reloaded, reloadedProgram, saved);
    // Loading what was saved must give back both the connection and the program values.
    EXPECT_EQ(reloaded, settings);
    EXPECT_EQ(reloadedProgram, program);
    EXPECT_EQ(SettingsTextAfterSave(reloaded, reloadedProgram, saved), saved) << "a second save changes nothing";
}

// RtuOverTcp false with UnitId 255 writes no section; UnitId 0 is still written, so zero is not
// taken for absent; with both sections present, [Program] comes before [Gateway].
INSTANTIATE_TEST_SUITE_P(Values, GatewaySettingsSave,
    ::testing::Values(SaveCase { "DefaultsWriteNoSection", false, 255, {}, "" },
        SaveCase { "RtuOverTcp", true, 255, {}, "[Gateway]\r\nRtuOverTcp=1\r\n" },
        SaveCase { "UnitId", false, 7, {}, "[Gateway]\r\nUnitId=7\r\n" },
        SaveCase { "UnitIdZero", false, 0, {}, "[Gateway]\r\nUnitId=0\r\n" },
        SaveCase { "BothAfterTheProgramsSection", true, 12, "/srv/r",
            "[Program]\r\nReportsDirectory=/srv/r\r\n[Gateway]\r\nRtuOverTcp=1\r\nUnitId=12\r\n" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GatewaySettings, AFileWithoutTheSectionBehavesAsBeforeAndKeepsItsBytes)
{
    // An older file with a comment line and a section this program does not know.
    const std::string old = kEleven + "; an operator's note\r\n[Later]\r\nWhatever=1\r\n";
    ConnectionSettingsData settings;
    settings.RtuOverTcp = true; // left over from before the load
    settings.UnitId = 3;
    LoadSettingsFromText(settings, old);
    // Loading a file without the section resets the leftover gateway values, so the settings equal
    // TcpSettings.
    EXPECT_EQ(settings, TcpSettings());
    // Both save overloads, with and without ProgramSettings, must return the old text byte for
    // byte.
    EXPECT_EQ(SettingsTextAfterSave(settings, old), old);
    ProgramSettings program;
    EXPECT_EQ(SettingsTextAfterSave(settings, program, old), old);
}

TEST(GatewaySettings, BackToTheDefaultsKeepsTheKeysInPlace)
{
    const std::string withSection = kEleven + "[Gateway]\r\nRtuOverTcp=1\r\nUnitId=9\r\n";
    ConnectionSettingsData settings;
    LoadSettingsFromText(settings, withSection);
    EXPECT_TRUE(settings.RtuOverTcp);
    EXPECT_EQ(settings.UnitId, 9);
    settings.RtuOverTcp = false;
    settings.UnitId = 255;
    // Once the section exists, going back to the defaults writes them into it rather than removing
    // its keys.
    EXPECT_EQ(SettingsTextAfterSave(settings, withSection), kEleven + "[Gateway]\r\nRtuOverTcp=0\r\nUnitId=255\r\n");
}

TEST(GatewaySettings, AnOlderProgramReadsTheElevenKeysAndFindsModbusTcpAtTheSameHost)
{
    ConnectionSettingsData settings = TcpSettings();
    settings.RtuOverTcp = true;
    settings.UnitId = 5;
    const std::string newer
        = SettingsTextAfterSave(settings, ProgramSettings { .reportsDirectory = "/srv/r", .storeLocation = {} }, "");

    // The older program reads only Type and the Ethernet and Serial keys.
    const ConnectionSettingsData seenByOlder = OlderProgram::load(newer);
    EXPECT_EQ(seenByOlder, TcpSettings()) << "the section is ignored; Type stays 1 (Ethernet)";

    // The older program saves over the newer file: the section survives, so the newer one finds it again.
    ConnectionSettingsData changedByOlder = seenByOlder;
    changedByOlder.EthernetPort = 4002;
    const std::string afterOlderSave = OlderProgram::save(changedByOlder, newer);
    ConnectionSettingsData reloaded;
    ProgramSettings program;
    // The newer program reads the older one's port change together with the gateway and program
    // values that survived its save.
    LoadSettingsFromText(reloaded, program, afterOlderSave);
    EXPECT_TRUE(reloaded.RtuOverTcp);
    EXPECT_EQ(reloaded.UnitId, 5);
    EXPECT_EQ(reloaded.EthernetPort, 4002);
    EXPECT_EQ(program.reportsDirectory, "/srv/r");
}

TEST(GatewaySettings, TheFileOnDiskCarriesTheSection)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = SettingsPathIn(dir.path());
    ConnectionSettingsData settings = TcpSettings();
    settings.UnitId = 17;
    // UnitId 17 is not the default, so the file written to disk carries a [Gateway] section.
    ASSERT_TRUE(SaveSettings(settings, ProgramSettings {}, path));
    ConnectionSettingsData loaded;
    // Loading from the same path gives back every field, the gateway's included.
    LoadSettings(loaded, path);
    EXPECT_EQ(loaded, settings);
}

} // namespace
