// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/InstrumentLists.h"

namespace {

// The decimal texts of `first` to `last`, both included: Numbers(2, 32) has 31 items; empty when
// `first` is greater than `last`.
QStringList Numbers(int first, int last)
{
    QStringList items;
    for (int n = first; n <= last; ++n)
        items << QString::number(n);
    return items;
}

} // namespace

namespace InstrumentLists {

// Each list is a function-local static, built on its first call and kept for the program's life,
// so the returned references stay valid; the language makes that first build happen once even with
// several threads. Index 0 is Sunday; the eighth item is empty.
const QStringList& DaysOfWeek()
{
    static const QStringList items { QStringLiteral("Воскресенье"), QStringLiteral("Понедельник"),
        QStringLiteral("Вторник"), QStringLiteral("Среда"), QStringLiteral("Четверг"), QStringLiteral("Пятница"),
        QStringLiteral("Суббота"), QString() };
    return items;
}

const QStringList& Speeds()
{
    // Six items: index 0 is "1200", index 3 "9600".
    static const QStringList items { QStringLiteral("1200"), QStringLiteral("2400"), QStringLiteral("4800"),
        QStringLiteral("9600"), QStringLiteral("19200"), QStringLiteral("38400") };
    return items;
}

const QStringList& DataBits()
{
    static const QStringList items { QStringLiteral("8") };
    return items;
}

const QStringList& Parities()
{
    static const QStringList items { QStringLiteral("Нет"), QStringLiteral("Нечет"), QStringLiteral("Чет"),
        QStringLiteral("Маркер"), QStringLiteral("Пробел") };
    return items;
}

const QStringList& StopBits()
{
    static const QStringList items { QStringLiteral("1"), QStringLiteral("2") };
    return items;
}

const QStringList& Timeouts()
{
    static const QStringList items { QStringLiteral("5 мс"), QStringLiteral("10 мс"), QStringLiteral("15 мс"),
        QStringLiteral("20 мс"), QStringLiteral("25 мс"), QStringLiteral("50 мс"), QStringLiteral("100 мс") };
    return items;
}

const QStringList& DigitCounts()
{
    // Three items, "0", "1" and "2".
    static const QStringList items = Numbers(0, 2);
    return items;
}

const QStringList& Diameters()
{
    // Nineteen items: seventeen sizes, then two empty ones that a register may still select.
    static const QStringList items { QStringLiteral("32"), QStringLiteral("40"), QStringLiteral("50"),
        QStringLiteral("80"), QStringLiteral("100"), QStringLiteral("150"), QStringLiteral("200"),
        QStringLiteral("250"), QStringLiteral("300"), QStringLiteral("400"), QStringLiteral("500"),
        QStringLiteral("600"), QStringLiteral("700"), QStringLiteral("800"), QStringLiteral("900"),
        QStringLiteral("1000"), QStringLiteral("1200"), QString(), QString() };
    return items;
}

const QStringList& Divisions()
{
    static const QStringList items = Numbers(2, 32);
    return items;
}

const QStringList& Channels()
{
    static const QStringList items = Numbers(1, 2);
    return items;
}

const QStringList& CaptureCycles()
{
    static const QStringList items = Numbers(0, 10);
    return items;
}

const QStringList& ProbePulses()
{
    static const QStringList items { QStringLiteral("18 В"), QStringLiteral("35 В") };
    return items;
}

const QStringList& Sensitivities()
{
    // Seven items, of which only the first four have texts; SensitivityNames in NameTables keeps
    // just those four.
    static const QStringList items { QStringLiteral("12 мВ"), QStringLiteral("7 мВ"), QStringLiteral("4 мВ"),
        QStringLiteral("2 мВ"), QString(), QString(), QString() };
    return items;
}

const QStringList& DisplayOff()
{
    static const QStringList items { QStringLiteral("Никогда"), QStringLiteral("Через 5 минут"),
        QStringLiteral("Через 10 минут"), QStringLiteral("Через 15 минут"), QStringLiteral("Через 30 минут"),
        QStringLiteral("Через 60 минут") };
    return items;
}

// A negative index or one past the end gives an empty text, as does an empty item: DaysOfWeek at 7
// or at 8 both give an empty string.
QString ItemText(const QStringList& items, int index)
{
    return index >= 0 && index < items.size() ? items[index] : QString();
}

} // namespace InstrumentLists
