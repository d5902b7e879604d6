#include "instrument/ConfigReportFile.h"

#include "instrument/ConfigReport.h"

#include <QDir>
#include <QSaveFile>

namespace {

// The reason never comes back empty, since an empty one would read as success.
QString reasonOf(const QSaveFile& file)
{
    const QString reason = file.errorString();
    return reason.isEmpty() ? QStringLiteral("Неизвестная ошибка записи") : reason;
}

} // namespace

ConfigReportSaved SaveConfigReport(
    const QString& directory, const ConfigData& config, const DeviceTime& readAt, const QString& diameterText)
{
    ConfigReportSaved saved;
    saved.fileName = ConfigReportFileName(config.SerialNumber);
    const QString path = QDir(directory).absoluteFilePath(saved.fileName);
    saved.filePath = QDir::toNativeSeparators(path);
    const QByteArray bytes = ConfigReportBytes(config, readAt, diameterText);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        saved.error = reasonOf(file);
        return saved;
    }
    if (file.write(bytes) != bytes.size()) {
        saved.error = reasonOf(file);
        file.cancelWriting();
        return saved;
    }
    if (!file.commit()) saved.error = reasonOf(file);
    return saved;
}
