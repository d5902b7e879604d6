// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <functional>

// Every message box the program shows passes through here, so tests can
// record the texts instead of blocking on a modal box.

enum class MessageIcon { None, Information, Warning, Error };

struct ShownMessage {
    QString text;
    QString caption;
    MessageIcon icon = MessageIcon::None;
};

using MessageHook = std::function<void(const ShownMessage&)>;

// The simple box: the text and an "OK" button, captioned with the program title.
void ShowMessage(const QString& text);
// A box with its own caption and icon, as the modem dialer shows them.
void ShowMessageBox(const QString& text, const QString& caption, MessageIcon icon);

// Replaces the hook (an empty one restores the real modal box); returns the old one.
MessageHook SetMessageHook(MessageHook hook);

// A question with the buttons "Да" and "Нет", captioned with the program
// title; true for "Да". "Нет" is the default, and Esc or closing the box
// answers it, so a stray Enter never agrees to what is asked.
bool AskYesNo(const QString& text);

// Answers the questions instead of the operator (tests); an empty hook restores the real box.
using QuestionHook = std::function<bool(const ShownMessage&)>;
QuestionHook SetQuestionHook(QuestionHook hook);
