#pragma once

#include <QString>
#include <QTemporaryDir>

#include <optional>

// A hidden folder inside the output folder where a reading writes its report
// first. Only a reading that ran to its end moves the report into place, so a
// stopped or failed reading leaves the earlier report untouched and no partial
// one beside it; the folder goes with whatever is left in it.
class ReportStaging {
public:
    explicit ReportStaging(const QString& outputDir);

    // The system's reason when the folder could not be made.
    std::optional<QString> failure() const;
    QString path() const { return dir_.path(); }

    // Moves `fileName` from the staging folder into the output folder,
    // replacing an earlier report at once; the system's reason when it could not.
    std::optional<QString> publish(const QString& fileName, QString& publishedPath) const;

private:
    QString outputDir_;
    QTemporaryDir dir_;
};
