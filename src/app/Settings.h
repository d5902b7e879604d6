#pragma once

#include "app/ConnectionSettings.h"

#include <QString>

// The settings file's name; it lies in the directory current at start-up.
inline constexpr char kSettingsFileName[] = "Mirat_modbus.ini";

QString SettingsPathIn(const QString& directory);

// Reads the connection settings; a missing file, key or unreadable value keeps the default.
void LoadSettings(ConnectionSettingsData& settings, const QString& path);
// Writes the connection settings, keeping every other line of the file. False when the file could not be written.
bool SaveSettings(const ConnectionSettingsData& settings, const QString& path);
