#include "text/CNumbers.h"

#include <clocale>

void KeepPrintfNumbersInC()
{
    std::setlocale(LC_NUMERIC, "C");
}
