// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Terminal.h"

#include <QtGlobal>

#ifdef Q_OS_WIN
#include <io.h>
// Both forms ask whether the stream's descriptor is a terminal; any nonzero answer counts as true.
bool IsTerminal(std::FILE* stream)
{
    return _isatty(_fileno(stream)) != 0;
}
#else
#include <unistd.h>
bool IsTerminal(std::FILE* stream)
{
    return ::isatty(::fileno(stream)) != 0;
}
#endif
