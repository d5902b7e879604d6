// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/OutputDir.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace {

// The cap counts QString units after trimming and before any replacement: a meter name of 80
// letters keeps only its first 64.
constexpr qsizetype kMaxFolderNameLength = 64;

// Letters and digits of any script, '-', '_' and '.' pass through MeterFolderName unchanged; every
// other character, separators, ':' and spaces among them, becomes '_'.
bool IsKept(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.');
}

// Device names that Windows opens instead of a file, whatever the extension.
bool IsReservedOnWindows(const QString& name)
{
    // Only the part before the first dot counts, in upper case: "con.txt" gives "CON" and is
    // reserved.
    const QString base = name.section(QLatin1Char('.'), 0, 0).toUpper();
    static const QStringList kFixed { QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
        QStringLiteral("NUL") };
    if (kFixed.contains(base)) return true;
    // COM or LPT with one digit from 1 to 9: "com3" and "LPT9.log" match, "COM0" and "COM10" do
    // not.
    return base.size() == 4 && (base.startsWith(QLatin1String("COM")) || base.startsWith(QLatin1String("LPT")))
        && base.at(3) >= QLatin1Char('1') && base.at(3) <= QLatin1Char('9');
}

} // namespace

QString MeterFolderName(const QString& meterName)
{
    QString folder;
    // Example: "  Узел 3/А " trims to "Узел 3/А" and becomes "Узел_3_А".
    for (const QChar c : meterName.trimmed().left(kMaxFolderNameLength))
        folder += IsKept(c) ? c : QLatin1Char('_');
    // A leading dot would hide the folder or make "." and ".."; a trailing one Windows drops.
    if (folder.startsWith(QLatin1Char('.'))) folder[0] = QLatin1Char('_');
    if (folder.endsWith(QLatin1Char('.'))) folder[folder.size() - 1] = QLatin1Char('_');
    // A name that is empty or only blanks trims to nothing and yields "_".
    if (folder.isEmpty()) folder = QStringLiteral("_");
    // Example: "nul" becomes "_nul", whose part before the dot is no longer a device name.
    if (IsReservedOnWindows(folder)) folder.prepend(QLatin1Char('_'));
    return folder;
}

QString MeterOutputDir(const QString& outDir, const QString& meterName)
{
    return QDir(outDir).filePath(MeterFolderName(meterName));
}

std::optional<QString> MakeOutputDir(const QString& path)
{
    const QFileInfo info(path);
    // A path that names an existing file is refused with its own message.
    if (info.exists() && !info.isDir()) return QStringLiteral("это не папка");
    std::error_code error;
    // The error_code form does not throw, and an existing folder is no error; the UTF-16 path
    // keeps names in any script.
    std::filesystem::create_directories(std::filesystem::path(path.toStdU16String()), error);
    if (error) return QString::fromLocal8Bit(error.message());
    // Checked after creation, so an existing read-only folder is refused too.
    if (!QFileInfo(path).isWritable()) return QStringLiteral("нет права записи");
    return std::nullopt;
}
