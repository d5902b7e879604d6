// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// Why the traffic journal was not saved.
enum class TrafficJournalError {
    None,
    CannotOpen, // the file could not be created (directory missing or read-only, name taken by a directory)
    CannotWrite, // writing or replacing the file failed after it was opened (a full disk)
};

// Writes `lines` as UTF-8 text, each ending with CR LF, to `path`. The text
// goes to a file beside it first and replaces it only when complete, so a
// failed write leaves an earlier file as it was and no partial file behind.
TrafficJournalError SaveTrafficJournal(const QString& path, const QStringList& lines);

// "Журнал сохранен в файл: <name>".
QString TrafficJournalSavedStatus(const QString& path);
// The message box for a journal that was not saved: "Ошибка открытия файла: <name>", ...
QString TrafficJournalFailureMessage(TrafficJournalError error, const QString& path);
