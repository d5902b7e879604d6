#include "ui/MessageBox.h"

#include <QApplication>
#include <QMessageBox>

namespace {

MessageHook& currentHook()
{
    static MessageHook hook;
    return hook;
}

QMessageBox::Icon toQtIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Warning:
        return QMessageBox::Warning;
    case MessageIcon::Error:
        return QMessageBox::Critical;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

void show(const ShownMessage& message)
{
    if (const MessageHook& hook = currentHook()) {
        hook(message);
        return;
    }
    QMessageBox box(
        toQtIcon(message.icon), message.caption, message.text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

} // namespace

void ShowMessage(const QString& text)
{
    show({ text, QApplication::applicationDisplayName(), MessageIcon::None });
}

void ShowMessageBox(const QString& text, const QString& caption, MessageIcon icon)
{
    show({ text, caption, icon });
}

MessageHook SetMessageHook(MessageHook hook)
{
    MessageHook previous = std::move(currentHook());
    currentHook() = std::move(hook);
    return previous;
}
