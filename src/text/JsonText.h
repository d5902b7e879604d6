// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

// JSON for programs, written the same way everywhere: compact, "type" the
// first key of every object that has one (a reader of a stream can branch on
// it before the rest), the other keys in order of their names, numbers
// without a locale and in the fewest digits that give the same value back.
QString JsonText(const QJsonValue& value);

// The object as one line of JSON Lines, with its line end.
QString JsonLineText(const QJsonObject& object);

// The instrument's single-precision float as a JSON number: the shortest
// decimal that reads back as the same float (3.3f is 3.3, never
// 3.2999999523162842); null when it is not a finite number.
QJsonValue JsonFloat(float value);
