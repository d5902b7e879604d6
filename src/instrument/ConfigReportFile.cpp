// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/ConfigReportFile.h"

#include "instrument/ConfigReport.h"
#include "text/FileReplace.h"

#include <QDir>

ConfigReportSaved SaveConfigReport(
    const QString& directory, const ConfigData& config, const DeviceTime& readAt, const QString& diameterText)
{
    ConfigReportSaved saved;
    saved.fileName = ConfigReportFileName(config.SerialNumber);
    // The path is kept with Qt separators for the write; only filePath, the text the operator
    // sees, gets the native form.
    const QString path = QDir(directory).absoluteFilePath(saved.fileName);
    saved.filePath = QDir::toNativeSeparators(path);
    const FileWriteResult written = ReplaceFile(path, ConfigReportBytes(config, readAt, diameterText));
    // Only the two failure kinds set problem. FileWriteError::None leaves it at None, and ok()
    // then holds.
    switch (written.error) {
    case FileWriteError::None:
        break;
    case FileWriteError::CannotCreate:
        saved.problem = ConfigReportError::CannotOpen;
        break;
    case FileWriteError::CannotWrite:
        saved.problem = ConfigReportError::CannotWrite;
        break;
    }
    // The reason is copied whatever the outcome.
    saved.error = written.reason;
    return saved;
}
