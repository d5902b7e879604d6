// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/TrafficMonitorJournal.h"

#include <QFileInfo>
#include <QSaveFile>

TrafficJournalError SaveTrafficJournal(const QString& path, const QStringList& lines)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return TrafficJournalError::CannotOpen;
    QByteArray text;
    for (const QString& line : lines) {
        text += line.toUtf8();
        text += "\r\n";
    }
    // The file buffers its writes, and a failure of the last flush would not stop
    // commit() from putting a truncated journal in place: flush and check first.
    if (file.write(text) != text.size() || !file.flush()) {
        file.cancelWriting();
        return TrafficJournalError::CannotWrite;
    }
    return file.commit() ? TrafficJournalError::None : TrafficJournalError::CannotWrite;
}

QString TrafficJournalSavedStatus(const QString& path)
{
    return QStringLiteral("Журнал сохранен в файл: ") + QFileInfo(path).fileName();
}

QString TrafficJournalFailureMessage(TrafficJournalError error, const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    switch (error) {
    case TrafficJournalError::None:
        return {};
    case TrafficJournalError::CannotOpen:
        return QStringLiteral("Ошибка открытия файла: ") + name;
    case TrafficJournalError::CannotWrite:
        return QStringLiteral("Ошибка записи файла: ") + name;
    }
    return {};
}
