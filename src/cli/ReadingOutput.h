#pragma once

#include "cli/ReadingFields.h"

#include <QJsonObject>
#include <QString>

// "Расход: 12,60", one line a value, in the order read.
QString ReadingText(const ReadingFields& fields);
// {"flow": 12.6, ...}; a key met twice keeps its first value.
QJsonObject ReadingJson(const ReadingFields& fields);
