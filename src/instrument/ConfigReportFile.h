#pragma once

#include "instrument/ConfigData.h"
#include "instrument/DeviceTime.h"

#include <QString>

// How saving the configuration report went.
struct ConfigReportSaved {
    QString fileName; // without the directory
    QString error; // why the file could not be written; empty on success
    QString filePath; // where it lies (or would have), as an absolute path in the system's own form

    bool ok() const { return error.isEmpty(); }
    // Status panel 1 after a good save, with the whole path so the operator knows where to look.
    QString statusText() const { return QStringLiteral("Конфигурация записана в файл: ") + filePath; }
    // The message box after a failed one.
    QString failureMessage() const { return QStringLiteral("Ошибка открытия файла: ") + fileName; }
};

// Writes the report into `directory` under its name, beside the old file
// first and then in its place, so a failed write leaves the earlier report
// whole and no partial file behind.
ConfigReportSaved SaveConfigReport(
    const QString& directory, const ConfigData& config, const DeviceTime& readAt, const QString& diameterText);
