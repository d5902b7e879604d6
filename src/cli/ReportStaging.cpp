#include "cli/ReportStaging.h"

#include <QDir>

#include <filesystem>
#include <system_error>

ReportStaging::ReportStaging(const QString& outputDir)
    : outputDir_(outputDir.isEmpty() ? QStringLiteral(".") : outputDir)
    , dir_(QDir(outputDir_).filePath(QStringLiteral(".mirat-read-XXXXXX")))
{
}

std::optional<QString> ReportStaging::failure() const
{
    if (dir_.isValid()) return std::nullopt;
    return dir_.errorString();
}

std::optional<QString> ReportStaging::publish(const QString& fileName, QString& publishedPath) const
{
    publishedPath = QDir(outputDir_).filePath(fileName);
    std::error_code error;
    // rename() replaces the target in one step: a reader of the folder sees the old report or the new one.
    std::filesystem::rename(std::filesystem::path(QDir(dir_.path()).filePath(fileName).toStdU16String()),
        std::filesystem::path(publishedPath.toStdU16String()), error);
    if (error) return QString::fromStdString(error.message());
    return std::nullopt;
}
