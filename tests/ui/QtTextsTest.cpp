// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/TemporaryWorkingDir.h"
#include "ui/QtTranslations.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

// Qt's own dialogs and buttons speak Russian like the rest of the program.

namespace {

// Qt's own message box, button box and widget file dialog must show Russian texts even with the
// default locale set to C.
TEST(QtOwnTexts, StandardButtonsAndFileDialogSpeakRussianUnderTheCLocale)
{
    // A missing translation file skips the test rather than failing it, so the suite still passes
    // on systems without Qt's translations.
    if (!QFile::exists(QtRussianTranslationFile()))
        GTEST_SKIP() << "Qt's Russian translations are not installed (" << QtRussianTranslationFile().toStdString()
                     << "; Debian: qt6-translations-l10n)";
    // The default locale is kept here and restored at the end, so switching it to C does not carry
    // into later tests.
    const QLocale before;
    QLocale::setDefault(QLocale::c());
    QMessageBox box(
        QMessageBox::Question, QStringLiteral("ModBus"), QStringLiteral("?"), QMessageBox::Ok | QMessageBox::Cancel);
    EXPECT_EQ(box.button(QMessageBox::Cancel)->text(), QString::fromUtf8("Отмена"));
    QDialogButtonBox buttons(QDialogButtonBox::Save | QDialogButtonBox::Close);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Save)->text(), QString::fromUtf8("Сохранить"));

    QFileDialog dialog(nullptr, QStringLiteral("Сохранить журнал"));
    // Qt's widget dialog is needed; only it has the fileNameLabel child looked up below.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    auto* fileNameLabel = dialog.findChild<QLabel*>(QStringLiteral("fileNameLabel"));
    ASSERT_NE(fileNameLabel, nullptr);
    // Matched with contains, so text around the words, such as a colon, does not matter.
    EXPECT_TRUE(fileNameLabel->text().contains(QString::fromUtf8("Имя файла"))) << fileNameLabel->text().toStdString();
    QLocale::setDefault(before);
}

TEST(QtOwnTexts, AMissingOrDamagedTranslationIsRefused)
{
    TemporaryWorkingDir dir;
    const QString missing = QDir(dir.path()).filePath(QStringLiteral("qtbase_ru.qm"));
    // The fresh directory holds no such file, so the path names nothing.
    EXPECT_FALSE(InstallQtTranslation(*QCoreApplication::instance(), missing));
    QFile notATranslation(QDir(dir.path()).filePath(QStringLiteral("garbage_ru.qm")));
    ASSERT_TRUE(notATranslation.open(QIODevice::WriteOnly));
    notATranslation.write("not a translation");
    notATranslation.close();
    // A file that exists but is not a translation is refused too.
    EXPECT_FALSE(InstallQtTranslation(*QCoreApplication::instance(), notATranslation.fileName()));
}

} // namespace
