#include "ui/Application.h"

#include "ui/MessageBox.h"

#include <QFont>

#include <exception>

Application::Application(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setApplicationName(QStringLiteral("ModBus"));
    setApplicationDisplayName(QStringLiteral("ModBus"));
    // The windows are laid out in pixels for a compact face: 11 pixels high,
    // narrow where the platform has a condensed one.
    QFont compact = font();
    compact.setPixelSize(11);
    compact.setStretch(QFont::SemiCondensed);
    setFont(compact);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowUncaughtError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        ShowUncaughtError(QStringLiteral("Неизвестная ошибка"));
    }
    return false;
}

void ShowUncaughtError(const QString& what)
{
    ShowMessageBox(what, QStringLiteral("ModBus"), MessageIcon::Error);
}
