// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/OperationReport.h"

#include <QString>
#include <QStringList>

// An operation's texts without a window: the messages the window would put in
// a box are kept for the meter's outcome, which the program prints once on
// the error stream and in the summary; the status line is kept for the last
// step reached.
class CollectingReport : public OperationReport {
public:
    void status(const QString& text) override { lastStatus_ = text; }
    void message(const QString& text) override { messages_ << text; }

    const QString& lastStatus() const { return lastStatus_; }
    const QStringList& messages() const { return messages_; }
    // "Ошибка чтения архива; Чтение архива закончено"
    QString joinedMessages() const { return messages_.join(QStringLiteral("; ")); }

private:
    QString lastStatus_;
    QStringList messages_;
};
