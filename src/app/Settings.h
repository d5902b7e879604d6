// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "app/ConnectionSettings.h"

#include <QString>

#include <string>
#include <string_view>

// The settings file's name; it lies in the directory current at start-up.
inline constexpr char kSettingsFileName[] = "Mirat_modbus.ini";

QString SettingsPathIn(const QString& directory);

// Reads the connection settings; a missing file, key or unreadable value keeps the default.
// The eleven keys of the sections "Communication", "Ethernet" and "Serial" keep
// their bytes; a gateway's values ("RtuOverTcp", "UnitId") go into the section
// "Gateway" after all the others, written only once one differs from its default.
void LoadSettings(ConnectionSettingsData& settings, const QString& path);
// Writes the connection settings, keeping every other line of the file. False when the file could not be written.
bool SaveSettings(const ConnectionSettingsData& settings, const QString& path);

// The same two steps over the file's text, without the file: the settings a
// text gives, and the text a save over `existingText` leaves.
void LoadSettingsFromText(ConnectionSettingsData& settings, std::string_view text);
std::string SettingsTextAfterSave(const ConnectionSettingsData& settings, std::string_view existingText);

// The program's own settings, kept in the section "Program" after the
// connection's three. A file without the section leaves every one at its
// default, and a save writes the section only for a setting that differs
// from its default, so such a file keeps its bytes.
struct ProgramSettings {
    QString reportsDirectory; // "ReportsDirectory": where reports are written; empty for the default place
    // The store the window's readings go to, in a section "Store" of its own
    // ("Location"): an SQLite file or a PostgreSQL address as `mirat-read --db`
    // takes it; empty while the operator has chosen none.
    QString storeLocation;

    bool operator==(const ProgramSettings&) const = default;
};

void LoadSettings(ConnectionSettingsData& settings, ProgramSettings& program, const QString& path);
bool SaveSettings(const ConnectionSettingsData& settings, const ProgramSettings& program, const QString& path);
void LoadSettingsFromText(ConnectionSettingsData& settings, ProgramSettings& program, std::string_view text);
std::string SettingsTextAfterSave(
    const ConnectionSettingsData& settings, const ProgramSettings& program, std::string_view existingText);
