// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveKind.h"
#include "archive/ArchiveReportFormat.h"
#include "archive/ArchiveStore.h"

#include <QString>

// Why a report was not saved.
enum class ArchiveReportError {
    None,
    TooFewRecords, // a report needs two records at least
    RunOutsideStore, // the run names indexes the store has no slots for
    CannotOpen, // the file could not be created (directory missing or read-only, name taken by a directory)
    CannotWrite, // writing or replacing the file failed after it was opened (a full disk)
};

struct ArchiveReportResult {
    ArchiveReportError error = ArchiveReportError::None;
    QString fileName; // the report's name, as the operator is told it
    QString filePath; // where it lies (or would have), as an absolute path

    bool saved() const { return error == ArchiveReportError::None; }
};

// Writes the report of the records s .. s + n - 1 of the store into `directory`
// (empty: the current one). The text goes to a file beside the report first and
// replaces it only when complete, so a failed write leaves an earlier report as
// it was and no partial file behind; a symbolic link of the report's name is
// replaced, never written through.
ArchiveReportResult WriteArchiveReport(ArchiveKind kind, const ArchiveStore& store, int startIndex, int recordsRead,
    const ArchiveReportSettings& settings, const QString& directory);

// Status panel text for a saved report, with the whole path so the operator
// knows where to look: "Данные сохранены в файл: /home/op/ZIMRAarchH1234.txt".
QString ArchiveReportSavedStatus(const ArchiveReportResult& result);
// The message box for a report that was not saved: "Ошибка открытия файла: <name>", ...
QString ArchiveReportFailureMessage(const ArchiveReportResult& result);
