// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QCoreApplication;

// Qt's own texts (the file dialogs, the standard buttons) in Russian, like
// every other text of the program, whatever the user's locale.

// Where Qt's Russian translation of its base texts lies: qtbase_ru.qm among Qt's translations.
QString QtRussianTranslationFile();

// Installs the translation `file` into `application`; false when the file is
// missing or unreadable, and the program goes on with Qt's English texts.
bool InstallQtTranslation(QCoreApplication& application, const QString& file = QtRussianTranslationFile());
