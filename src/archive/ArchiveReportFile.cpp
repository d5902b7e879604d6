// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/ArchiveReportFile.h"

#include "text/FileReplace.h"

#include <QDir>

ArchiveReportResult WriteArchiveReport(ArchiveKind kind, const ArchiveStore& store, int startIndex, int recordsRead,
    const ArchiveReportSettings& settings, const QString& directory)
{
    ArchiveReportResult result;
    // The name and path are set before any check so that every failure message can name the file.
    result.fileName = ArchiveReportFileName(kind, settings.serialNumber);
    // An empty directory resolves to the working directory at the time of the call.
    result.filePath = QDir(directory.isEmpty() ? QDir::currentPath() : directory).absoluteFilePath(result.fileName);

    // Each report line comes from a pair of records, so fewer than two would give no data lines.
    if (recordsRead < 2) {
        result.error = ArchiveReportError::TooFewRecords;
        return result;
    }
    const std::span<const ArchiveRecord> run = store.run(startIndex, recordsRead);
    // run() returns an empty span when the run does not fit, and an empty span never matches a
    // count of two or more.
    if (run.size() != static_cast<std::size_t>(recordsRead)) {
        result.error = ArchiveReportError::RunOutsideStore;
        return result;
    }

    // The report text is built in full before ReplaceFile writes it.
    switch (ReplaceFile(result.filePath, FormatArchiveReport(kind, settings, run)).error) {
    case FileWriteError::None:
        break;
    // The file could not be created, which the operator is told as an open failure.
    case FileWriteError::CannotCreate:
        result.error = ArchiveReportError::CannotOpen;
        break;
    case FileWriteError::CannotWrite:
        result.error = ArchiveReportError::CannotWrite;
        break;
    }
    return result;
}

QString ArchiveReportSavedStatus(const ArchiveReportResult& result)
{
    // On Windows the path is shown with backslashes.
    return QStringLiteral("Данные сохранены в файл: ") + QDir::toNativeSeparators(result.filePath);
}

QString ArchiveReportFailureMessage(const ArchiveReportResult& result)
{
    switch (result.error) {
    case ArchiveReportError::None:
        // A saved report has no failure message.
        return {};
    case ArchiveReportError::TooFewRecords:
        return QStringLiteral("Для отчета нужны хотя бы две записи: ") + result.fileName;
    case ArchiveReportError::RunOutsideStore:
        return QStringLiteral("Записи архива вне хранилища, отчет не записан: ") + result.fileName;
    case ArchiveReportError::CannotOpen:
        return QStringLiteral("Ошибка открытия файла: ") + result.fileName;
    case ArchiveReportError::CannotWrite:
        return QStringLiteral("Ошибка записи файла: ") + result.fileName;
    }
    return {};
}
