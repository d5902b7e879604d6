// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <optional>

// A folder name made from a meter's name that always stays one level inside
// the output folder: no separators, no "." or ".." and no hidden name, and
// nothing a Windows file system refuses. Letters of any script survive.
QString MeterFolderName(const QString& meterName);

// DIR/<folder> for a meter of a --targets run.
QString MeterOutputDir(const QString& outDir, const QString& meterName);

// Makes the folder and the ones above it; the system's reason when it could not.
std::optional<QString> MakeOutputDir(const QString& path);
