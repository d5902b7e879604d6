// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Mirat_Modbus.h"

#include "ui_Mirat_Modbus.h"

#include "ui/DesktopServices.h"
#include "ui/MessageBox.h"

#include <QDir>
#include <QFileInfo>

// Where the reports go: "Файл" / "Открыть папку отчётов" and "Папка отчётов...".

QString TForm1::reportsDirectory() const
{
    // An empty setting falls back to the default reports directory; the result is always absolute.
    const QString chosen = ProgramSettings_.reportsDirectory;
    const QString directory = QDir(chosen.isEmpty() ? places_.defaultReportsDirectory : chosen).absolutePath();
    // Made on each call, so a chosen or default folder removed meanwhile exists again before a
    // report is written.
    QDir().mkpath(directory);
    return directory;
}

void TForm1::OpenReportsFolderClick()
{
    const QString directory = reportsDirectory();
    // When the folder cannot be opened, the message gives its path with the platform's separators.
    if (!OpenFolder(directory))
        ShowMessage(QStringLiteral("Не удалось открыть папку отчётов: ") + QDir::toNativeSeparators(directory));
}

void TForm1::ReportsFolderClick()
{
    const QString chosen = ChooseFolder(this, QStringLiteral("Папка отчётов"), reportsDirectory());
    // An empty answer leaves the saved folder unchanged.
    if (chosen.isEmpty()) return;
    const QFileInfo folder(chosen);
    const QString shown = QDir::toNativeSeparators(folder.absoluteFilePath());
    // Refused now rather than at the end of a long archive reading.
    if (!folder.isDir() || !folder.isWritable()) {
        ShowMessage(QStringLiteral("В папку нельзя записывать: ") + shown);
        return;
    }
    // Stored absolute, so the setting names the same folder whatever the working directory later
    // is.
    ProgramSettings_.reportsDirectory = folder.absoluteFilePath();
    setPanelText(1, QStringLiteral("Отчёты сохраняются в папку: ") + shown);
}
