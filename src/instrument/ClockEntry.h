// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/ClockCodec.h"
#include "instrument/EntryCheck.h"

#include <QString>

// The texts of the clock box's fields as the operator left them.
struct ClockEntry {
    QString hour, minute, second, day, month, year;
    int dayOfWeekIndex = kNoSelection;
};

// Hour, minute, second, day, month, year in that order, each a whole number
// (else "Ошибка ввода часа" and so on). A number is reduced to 16 bits and
// read unsigned, then silently replaced when outside its range (0-23, 0-59,
// 0-59, 0-31 else 1, 0-12 else 1, 2000-3000 else 2014). The day of the week
// is the selected index, -1 (0xFFFF) when none.
EntryCheck<ClockData> CheckClockInput(const ClockEntry& entry, const ClockData& stored);
