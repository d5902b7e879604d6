// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/ReadingFields.h"

#include <QJsonObject>
#include <QString>

// "Расход: 12,60", one line a value, in the order read.
QString ReadingText(const ReadingFields& fields);
// {"flow_m3h": 12.6, "state": "normal", "state_text": "норм. работа", ...};
// a key met twice keeps its first value.
QJsonObject ReadingJson(const ReadingFields& fields);
