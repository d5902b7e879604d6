// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/MessageRecorder.h"

MessageRecorder::MessageRecorder()
{
    // Appends every message shown while this object lives and keeps the hook that was in place.
    previous_ = SetMessageHook([this](const ShownMessage& message) { messages_.append(message); });
}

MessageRecorder::~MessageRecorder()
{
    // Puts the earlier hook back, so recorders can nest.
    SetMessageHook(std::move(previous_));
}

QStringList MessageRecorder::texts() const
{
    QStringList out;
    for (const ShownMessage& message : messages_)
        out << message.text;
    return out;
}
