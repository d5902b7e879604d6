// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ProgramPlaces.h"

#include "app/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

constexpr char kOwnFolder[] = "mirat-modbus";

// A relative directory resolves against the directory current at the time of the call.
QString absolute(const QString& directory)
{
    return QDir(directory).absolutePath();
}

} // namespace

ProgramPlaces ProgramPlacesIn(const QString& directory)
{
    const QString dir = absolute(directory);
    // The settings file, the phone book and the default reports folder all share one absolute
    // directory.
    return { SettingsPathIn(dir), dir, dir };
}

ProgramPlaces ChooseProgramPlaces(const PlaceFacts& facts)
{
    // The order of the tests sets the priority: when both the start directory and the program
    // directory hold a settings file, the start directory wins.
    if (facts.settingsInStartDirectory) return ProgramPlacesIn(facts.startDirectory);
    if (facts.settingsBesideProgram) return ProgramPlacesIn(facts.programDirectory);
    // Only an installed program with no settings file anywhere reaches the user folders, and
    // GatherPlaceFacts fills those folders only in that same case.
    if (!facts.installed) return ProgramPlacesIn(facts.startDirectory);
    const QString config = absolute(facts.userConfigDirectory);
    return { SettingsPathIn(config), config, absolute(facts.userReportsDirectory) };
}

bool IsInstalledProgramDirectory(const QString& programDirectory)
{
#ifdef Q_OS_WIN
    Q_UNUSED(programDirectory);
    return false;
#else
    // The path is cleaned and a slash appended before matching, so "/usr" itself matches and
    // "/usrx" does not; for example "/usr/bin/../lib" becomes "/usr/lib/".
    const QString dir = QDir::cleanPath(absolute(programDirectory)) + QLatin1Char('/');
    return dir.startsWith(QLatin1String("/usr/")) || dir.startsWith(QLatin1String("/opt/"));
#endif
}

PlaceFacts GatherPlaceFacts(const QString& startDirectory, const QString& programDirectory)
{
    PlaceFacts facts;
    facts.startDirectory = startDirectory;
    facts.programDirectory = programDirectory;
    facts.settingsInStartDirectory = QFileInfo::exists(SettingsPathIn(startDirectory));
    // An empty program directory is not tested, since SettingsPathIn would then give a bare file
    // name that resolves in the current directory.
    facts.settingsBesideProgram = !programDirectory.isEmpty() && QFileInfo::exists(SettingsPathIn(programDirectory));
    facts.installed = IsInstalledProgramDirectory(programDirectory);
    // The user folders are looked up only when ChooseProgramPlaces will use them.
    if (facts.installed && !facts.settingsInStartDirectory && !facts.settingsBesideProgram) {
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        facts.userConfigDirectory = QDir(config).filePath(QLatin1String(kOwnFolder));
        facts.userReportsDirectory
            = QDir(documents.isEmpty() ? QDir::homePath() : documents).filePath(QLatin1String(kOwnFolder));
    }
    return facts;
}
