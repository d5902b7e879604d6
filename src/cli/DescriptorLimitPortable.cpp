// SPDX-License-Identifier: GPL-3.0-or-later
// The open-file limit where the system has no per-process one to raise.
// Built where DescriptorLimitPosix.cpp is not.
#include "cli/DescriptorLimit.h"

#include <QtGlobal>

#ifndef Q_OS_UNIX

#include <limits>

void RaiseOpenFileLimit() { }

long OpenFileLimit()
{
    return std::numeric_limits<long>::max();
}

#endif // !Q_OS_UNIX
