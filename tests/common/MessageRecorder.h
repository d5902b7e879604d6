// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "ui/MessageBox.h"

#include <QList>
#include <QStringList>

// Records what the program's message boxes would have shown, for the life of the object.
class MessageRecorder {
public:
    MessageRecorder();
    ~MessageRecorder();
    QStringList texts() const;
    const QList<ShownMessage>& messages() const { return messages_; }
    void clear() { messages_.clear(); }

private:
    QList<ShownMessage> messages_;
    MessageHook previous_;
};
