// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/Settings.h"

#include "app/IniFile.h"
#include "text/FileReplace.h"
#include "text/IntegerText.h"

#include <QDir>

namespace {

constexpr char kCommunication[] = "Communication";
constexpr char kSerial[] = "Serial";
constexpr char kEthernet[] = "Ethernet";
constexpr char kProgram[] = "Program";
constexpr char kReportsDirectory[] = "ReportsDirectory";
constexpr char kStore[] = "Store";
constexpr char kStoreLocation[] = "Location";
constexpr char kGateway[] = "Gateway";
constexpr char kRtuOverTcp[] = "RtuOverTcp";
constexpr char kUnitId[] = "UnitId";

// A missing key, or a value StrToInt rejects, gives the fallback.
std::int32_t readInteger(const IniFile& ini, const char* section, const char* key, std::int32_t fallback)
{
    const std::optional<std::string> text = ini.value(section, key);
    if (!text) return fallback;
    return StrToInt(std::string_view(*text)).value_or(fallback);
}

// A save reads the earlier file first, to keep its other lines; what the write
// refuses (a FIFO, a device) must not be read either: it would hang or flood the read.
bool mayBeSaved(const QString& path)
{
    // An empty refusal text means the path may be written.
    return LinkedFileRefusal(path).isEmpty();
}

void writeInteger(IniFile& ini, const char* section, const char* key, std::int32_t value)
{
    ini.setValue(section, key, std::to_string(value));
}

} // namespace

QString SettingsPathIn(const QString& directory)
{
    // The name is joined to the directory as given, so a relative directory gives a relative path.
    return QDir(directory).filePath(QString::fromLatin1(kSettingsFileName));
}

namespace {

void readSettings(ConnectionSettingsData& s, const IniFile& ini)
{
    // The fallbacks come from a default-constructed struct, so a missing key restores the default
    // instead of keeping the value already in s.
    const ConnectionSettingsData defaults;
    s.Type = readInteger(ini, kCommunication, "Type", defaults.Type);
    s.NetAddr = readInteger(ini, kCommunication, "NetAddr", defaults.NetAddr);
    s.SerialPort = readInteger(ini, kSerial, "Port", defaults.SerialPort);
    s.Baudrate = readInteger(ini, kSerial, "Baudrate", defaults.Baudrate);
    s.Bits = readInteger(ini, kSerial, "Bits", defaults.Bits);
    s.Parity = readInteger(ini, kSerial, "Parity", defaults.Parity);
    s.StopBits = readInteger(ini, kSerial, "StopBits", defaults.StopBits);
    s.Delay = readInteger(ini, kSerial, "Delay", defaults.Delay);
    // The flag is stored as an integer, and any nonzero value reads as true, "2" included.
    s.Modem = readInteger(ini, kSerial, "Modem", defaults.Modem ? 1 : 0) != 0;
    const std::optional<std::string> ip = ini.value(kEthernet, "IP_Addr");
    // The address text is taken as stored; a key that is present but empty gives an empty address,
    // not the default.
    s.IP_Addr = ip ? QString::fromStdString(*ip) : defaults.IP_Addr;
    s.EthernetPort = readInteger(ini, kEthernet, "Port", defaults.EthernetPort);
    s.RtuOverTcp = readInteger(ini, kGateway, kRtuOverTcp, defaults.RtuOverTcp ? 1 : 0) != 0;
    s.UnitId = readInteger(ini, kGateway, kUnitId, defaults.UnitId);
}

void writeSettings(const ConnectionSettingsData& s, IniFile& ini)
{
    // The order of the calls sets the order in which a new file gets its sections: Communication,
    // then Ethernet, then Serial.
    writeInteger(ini, kCommunication, "Type", s.Type);
    writeInteger(ini, kCommunication, "NetAddr", s.NetAddr);
    ini.setValue(kEthernet, "IP_Addr", s.IP_Addr.toStdString());
    writeInteger(ini, kEthernet, "Port", s.EthernetPort);
    writeInteger(ini, kSerial, "Port", s.SerialPort);
    writeInteger(ini, kSerial, "Baudrate", s.Baudrate);
    writeInteger(ini, kSerial, "Bits", s.Bits);
    writeInteger(ini, kSerial, "Parity", s.Parity);
    writeInteger(ini, kSerial, "StopBits", s.StopBits);
    writeInteger(ini, kSerial, "Delay", s.Delay);
    writeInteger(ini, kSerial, "Modem", s.Modem ? 1 : 0);
}

// The gateway's values sit in a section of their own after all the others, so
// the eleven keys above keep their bytes and an older program, which reads
// only those, sees Modbus TCP at the same host and port. Like the program's
// section, it is written only once a value differs from its default.
void writeGatewaySettings(const ConnectionSettingsData& s, IniFile& ini)
{
    const ConnectionSettingsData defaults;
    // A key is written when its value differs from the default or the file already holds it; a
    // file without the section that keeps default values is left unchanged, while one that holds
    // the key follows every later change, including a return to the default.
    if (s.RtuOverTcp != defaults.RtuOverTcp || ini.value(kGateway, kRtuOverTcp))
        writeInteger(ini, kGateway, kRtuOverTcp, s.RtuOverTcp ? 1 : 0);
    if (s.UnitId != defaults.UnitId || ini.value(kGateway, kUnitId)) writeInteger(ini, kGateway, kUnitId, s.UnitId);
}

void readProgramSettings(ProgramSettings& program, const IniFile& ini)
{
    const std::optional<std::string> reports = ini.value(kProgram, kReportsDirectory);
    // A key that is present but empty gives an empty string, as a missing key does through the
    // default.
    program.reportsDirectory = reports ? QString::fromStdString(*reports) : ProgramSettings {}.reportsDirectory;
    const std::optional<std::string> store = ini.value(kStore, kStoreLocation);
    program.storeLocation = store ? QString::fromStdString(*store) : ProgramSettings {}.storeLocation;
}

// After the connection's sections, so that the section comes last in a new file.
void writeProgramSettings(const ProgramSettings& program, IniFile& ini)
{
    // The same rule as the gateway's keys: empty and absent means nothing is written, but a key
    // already in the file is always updated, even to empty.
    if (!program.reportsDirectory.isEmpty() || ini.value(kProgram, kReportsDirectory))
        ini.setValue(kProgram, kReportsDirectory, program.reportsDirectory.toStdString());
    if (!program.storeLocation.isEmpty() || ini.value(kStore, kStoreLocation))
        ini.setValue(kStore, kStoreLocation, program.storeLocation.toStdString());
}

} // namespace

void LoadSettingsFromText(ConnectionSettingsData& settings, std::string_view text)
{
    readSettings(settings, IniFile::parse(text));
}

std::string SettingsTextAfterSave(const ConnectionSettingsData& settings, std::string_view existingText)
{
    // Gateway is written last, so that in a new file its section comes after all the others.
    IniFile ini = IniFile::parse(existingText);
    writeSettings(settings, ini);
    writeGatewaySettings(settings, ini);
    return ini.text();
}

void LoadSettings(ConnectionSettingsData& settings, const QString& path)
{
    readSettings(settings, IniFile::load(path.toStdString()));
}

bool SaveSettings(const ConnectionSettingsData& settings, const QString& path)
{
    // The refusal is checked before the load, since loading a FIFO or device would block or run
    // on.
    if (!mayBeSaved(path)) return false;
    IniFile ini = IniFile::load(path.toStdString());
    writeSettings(settings, ini);
    writeGatewaySettings(settings, ini);
    // Only the final write can fail here; a missing earlier file simply loads as empty.
    return ini.save(path.toStdString());
}

void LoadSettingsFromText(ConnectionSettingsData& settings, ProgramSettings& program, std::string_view text)
{
    // One parse serves both readers, so both see the same text.
    const IniFile ini = IniFile::parse(text);
    readSettings(settings, ini);
    readProgramSettings(program, ini);
}

std::string SettingsTextAfterSave(
    const ConnectionSettingsData& settings, const ProgramSettings& program, std::string_view existingText)
{
    IniFile ini = IniFile::parse(existingText);
    writeSettings(settings, ini);
    // The program's sections come before Gateway, so that in a new file Gateway is still last.
    writeProgramSettings(program, ini);
    writeGatewaySettings(settings, ini);
    return ini.text();
}

void LoadSettings(ConnectionSettingsData& settings, ProgramSettings& program, const QString& path)
{
    const IniFile ini = IniFile::load(path.toStdString());
    readSettings(settings, ini);
    readProgramSettings(program, ini);
}

bool SaveSettings(const ConnectionSettingsData& settings, const ProgramSettings& program, const QString& path)
{
    // As above, the refusal is checked before the existing file is read.
    if (!mayBeSaved(path)) return false;
    IniFile ini = IniFile::load(path.toStdString());
    writeSettings(settings, ini);
    writeProgramSettings(program, ini);
    writeGatewaySettings(settings, ini);
    return ini.save(path.toStdString());
}
