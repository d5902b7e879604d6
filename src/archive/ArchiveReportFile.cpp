#include "archive/ArchiveReportFile.h"

#include <QDir>
#include <QSaveFile>

ArchiveReportResult WriteArchiveReport(ArchiveKind kind, const ArchiveStore& store, int startIndex, int recordsRead,
    const ArchiveReportSettings& settings, const QString& directory)
{
    ArchiveReportResult result;
    result.fileName = ArchiveReportFileName(kind, settings.serialNumber);
    result.filePath = QDir(directory.isEmpty() ? QDir::currentPath() : directory).absoluteFilePath(result.fileName);

    if (recordsRead < 2) {
        result.error = ArchiveReportError::TooFewRecords;
        return result;
    }
    const std::span<const ArchiveRecord> run = store.run(startIndex, recordsRead);
    if (run.size() != static_cast<std::size_t>(recordsRead)) {
        result.error = ArchiveReportError::RunOutsideStore;
        return result;
    }

    const QByteArray text = FormatArchiveReport(kind, settings, run);
    QSaveFile file(result.filePath);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = ArchiveReportError::CannotOpen;
        return result;
    }
    // The file buffers its writes, and a failure of the last flush would not stop
    // commit() from putting a truncated report in place: flush and check first.
    if (file.write(text) != text.size() || !file.flush()) {
        file.cancelWriting();
        result.error = ArchiveReportError::CannotWrite;
        return result;
    }
    if (!file.commit()) result.error = ArchiveReportError::CannotWrite;
    return result;
}

QString ArchiveReportSavedStatus(const ArchiveReportResult& result)
{
    return QStringLiteral("Данные сохранены в файл: ") + QDir::toNativeSeparators(result.filePath);
}

QString ArchiveReportFailureMessage(const ArchiveReportResult& result)
{
    switch (result.error) {
    case ArchiveReportError::None:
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
