// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

// The items of the instrument's lists, as the window shows them, empty items
// included: the window fills its lists from here and the reader without
// widgets prints the same texts. Each list holds as many items as its
// register may select (ListSizes in ShownFields.h).
namespace InstrumentLists {
const QStringList& DaysOfWeek(); // "Воскресенье" .. "Суббота", then an empty item
const QStringList& Speeds(); // "1200" .. "38400"
const QStringList& DataBits(); // "8"
const QStringList& Parities(); // "Нет", "Нечет", "Чет", "Маркер", "Пробел"
const QStringList& StopBits(); // "1", "2"
const QStringList& Timeouts(); // "5 мс" .. "100 мс"
const QStringList& DigitCounts(); // "0" .. "2"
const QStringList& Diameters(); // "32" .. "1200", then two empty items
const QStringList& Divisions(); // "2" .. "32"
const QStringList& Channels(); // "1", "2"
const QStringList& CaptureCycles(); // "0" .. "10"
const QStringList& ProbePulses(); // "18 В", "35 В"
const QStringList& Sensitivities(); // "12 мВ" .. "2 мВ", then three empty items
const QStringList& DisplayOff(); // "Никогда" .. "Через 60 минут"

// The item at `index` (from ListItem); empty when it selects nothing.
QString ItemText(const QStringList& items, int index);
} // namespace InstrumentLists
