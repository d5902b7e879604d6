// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/Application.h"

#include "link/Task.h"
#include "text/CNumbers.h"
#include "ui/MessageBox.h"
#include "ui/QtTranslations.h"
#include "ui/ScreenFit.h"

#include <QFont>
#include <QIcon>

#include <exception>

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    KeepPrintfNumbersInC();
    // The name only: a display name set here would be appended by Qt to every
    // window's title, the main window's "МИРАТ ModBus" and the dialogs' own captions included.
    setApplicationName(QStringLiteral("ModBus"));
    // The windows are laid out in pixels for a compact face: 11 pixels high,
    // narrow where the platform has a condensed one.
    QFont compact = font();
    compact.setPixelSize(11);
    compact.setStretch(QFont::SemiCondensed);
    setFont(compact);
    // The desktop matches the running window to its menu entry and icon by this name.
    setDesktopFileName(QStringLiteral("mirat-modbus"));
    // A handler that waits on the link is a coroutine: what escapes it is shown as from a plain slot.
    SetUncaughtExceptionHandler(&ShowUncaughtException);
    installEventFilter(new ScreenFit(this));
    InstallQtTranslation(*this);
}

void ShowUncaughtException(std::exception_ptr exception)
{
    try {
        std::rethrow_exception(exception);
    } catch (const std::exception& error) {
        ShowUncaughtError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowUncaughtError(QStringLiteral("Неизвестная ошибка"));
    }
}

QIcon ProgramIcon()
{
    QIcon icon; // each file is read here: the start-up sets the icon once the window shows
    for (const int size : { 16, 24, 32, 48, 64, 128, 256 })
        icon.addFile(QStringLiteral(":/icons/mirat-modbus-%1.png").arg(size), QSize(size, size));
    return icon;
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowUncaughtException(std::current_exception());
    }
    return false;
}

void ShowUncaughtError(const QString& what)
{
    ShowMessageBox(what, QStringLiteral("ModBus"), MessageIcon::Error);
}
