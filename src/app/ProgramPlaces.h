// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Where the program keeps its files: the settings file, the phone book beside
// it, and the folder the reports go to unless the operator chose another.
struct ProgramPlaces {
    QString settingsPath;
    QString phoneBookDirectory;
    QString defaultReportsDirectory;

    bool operator==(const ProgramPlaces&) const = default;
};

// Everything in one directory, as the program has always kept it: the
// directory current at start-up.
ProgramPlaces ProgramPlacesIn(const QString& directory);

// What the choice rests on, found once at start-up.
struct PlaceFacts {
    QString startDirectory; // current at start-up
    QString programDirectory; // where the executable lies
    bool settingsInStartDirectory = false; // "Mirat_modbus.ini" is there
    bool settingsBesideProgram = false;
    bool installed = false; // the program lies where a package puts it
    QString userConfigDirectory; // "~/.config/mirat-modbus"
    QString userReportsDirectory; // "~/Documents/mirat-modbus" (the desktop's documents folder)
};

// An existing settings file is read where it lies: first in the start
// directory, as always, then beside the program, as operators keep it on their
// Windows machines; the reports go beside it. Without one, an installed
// program keeps its settings in the user's configuration folder and its
// reports in the user's documents, and any other keeps everything in the
// start directory as before.
ProgramPlaces ChooseProgramPlaces(const PlaceFacts& facts);

// Whether an executable in `programDirectory` was installed by a package (or
// `make install`): it lies under /usr or /opt. Elsewhere (a build tree, a copy
// on a Windows machine) the program behaves as it always has.
bool IsInstalledProgramDirectory(const QString& programDirectory);

// The facts of this machine for the directories given.
PlaceFacts GatherPlaceFacts(const QString& startDirectory, const QString& programDirectory);
