// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/ConfigData.h"
#include "instrument/DeviceTime.h"

#include <QString>

// Why the configuration report was not saved.
enum class ConfigReportError {
    None,
    CannotOpen, // the file could not be created (folder missing or read-only, name taken by a folder)
    CannotWrite, // writing or putting it in place failed after it was created (a full disk)
};

// How saving the configuration report went.
struct ConfigReportSaved {
    QString fileName; // without the directory, as the operator is shown it
    QString error; // the system's reason the file could not be written; empty on success
    QString filePath; // where it lies (or would have), as an absolute path in the system's own form
    ConfigReportError problem = ConfigReportError::None;

    bool ok() const { return problem == ConfigReportError::None; }
    // Status panel 1 after a good save, with the whole path so the operator knows where to look.
    QString statusText() const { return QStringLiteral("Конфигурация записана в файл: ") + filePath; }
    // The message box after a failed one.
    QString failureMessage() const
    {
        return (problem == ConfigReportError::CannotWrite ? QStringLiteral("Ошибка записи файла: ")
                                                          : QStringLiteral("Ошибка открытия файла: "))
            + fileName;
    }
};

// Writes the report into `directory` under its name, beside the old file
// first and then in its place, so a failed write leaves the earlier report
// whole and no partial file behind, and a symbolic link of that name is
// replaced, never written through.
ConfigReportSaved SaveConfigReport(
    const QString& directory, const ConfigData& config, const DeviceTime& readAt, const QString& diameterText);
