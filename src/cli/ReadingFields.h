// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonValue>
#include <QString>

#include <vector>

// One value read from a meter, as a person reads it and as a program takes it.
struct ReadingField {
    QString key; // JSON name: "flow", "forward_total"
    QString label; // the window's caption: "Расход"
    QString text; // the window's text: "12,60"
    QJsonValue value; // a number where the instrument sends one, a stable code for a choice, else the text
    bool textBeside = false; // JSON also carries the text as "<key>_text" (a code's words)
};

using ReadingFields = std::vector<ReadingField>;
