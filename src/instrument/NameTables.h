// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// The configuration report's names of the coded values: the items of the
// instrument's lists, but for entry 4 of the display table, which the report
// spells "Через 30 миунт" as the instrument's users know it.
const QStringList& ProbePulseNames();
const QStringList& SensitivityNames();
const QStringList& DisplayOffNames();

// The name at `index`, or the index in decimal when the table has no such
// entry (the instrument may send any value).
QString NameOrIndex(const QStringList& names, std::uint16_t index);
