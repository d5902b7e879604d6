// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/NameTables.h"

#include "instrument/InstrumentLists.h"

const QStringList& ProbePulseNames()
{
    return InstrumentLists::ProbePulses();
}

const QStringList& SensitivityNames()
{
    // Without the list's empty items: the report names a value past the four by its number.
    static const QStringList names = InstrumentLists::Sensitivities().mid(0, 4);
    return names;
}

const QStringList& DisplayOffNames()
{
    // The report keeps its own spelling of one entry, as the files people already hold have it.
    static const QStringList names = [] {
        QStringList list = InstrumentLists::DisplayOff();
        list[4] = QStringLiteral("Через 30 миунт");
        return list;
    }();
    return names;
}

QString NameOrIndex(const QStringList& names, std::uint16_t index)
{
    if (index < names.size()) return names.at(index);
    return QString::number(index);
}
