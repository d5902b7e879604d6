// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/MessageBox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {

// A function-local static, built on the first call. ShowMessage and ShowMessageBox share it, and
// it stays empty until SetMessageHook installs a hook.
MessageHook& currentHook()
{
    static MessageHook hook;
    return hook;
}

QuestionHook& currentQuestionHook()
{
    static QuestionHook hook;
    return hook;
}

// Error maps to Qt's Critical icon. None, and any value not listed, falls through to NoIcon.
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
    // A set hook takes the message in place of the box, so nothing modal appears and the call
    // returns at once.
    if (const MessageHook& hook = currentHook()) {
        hook(message);
        return;
    }
    // The box is parented to the active window, and exec() blocks in its own event loop until the
    // operator presses OK.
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
    // Moving the old hook out and returning it lets a test put it back when it is done.
    MessageHook previous = std::move(currentHook());
    currentHook() = std::move(hook);
    return previous;
}

bool AskYesNo(const QString& text)
{
    const ShownMessage question { text, QApplication::applicationDisplayName(), MessageIcon::Warning };
    // When a question hook is set, its answer replaces the box entirely. The caption and Warning
    // icon still reach it in the ShownMessage.
    if (const QuestionHook& hook = currentQuestionHook()) return hook(question);
    QMessageBox box(
        QMessageBox::Warning, question.caption, question.text, QMessageBox::NoButton, QApplication::activeWindow());
    QPushButton* yes = box.addButton(QStringLiteral("Да"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("Нет"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    // The clicked button is compared by pointer with "Да", so any other outcome counts as no.
    return box.clickedButton() == yes;
}

QuestionHook SetQuestionHook(QuestionHook hook)
{
    QuestionHook previous = std::move(currentQuestionHook());
    currentQuestionHook() = std::move(hook);
    return previous;
}
