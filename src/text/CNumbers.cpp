// SPDX-License-Identifier: GPL-3.0-or-later
#include "text/CNumbers.h"

#include <clocale>

void KeepPrintfNumbersInC()
{
    // Only LC_NUMERIC changes, process-wide: printf-family calls then write '.' as the decimal
    // point.
    std::setlocale(LC_NUMERIC, "C");
}
