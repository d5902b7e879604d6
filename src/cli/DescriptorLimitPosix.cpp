// SPDX-License-Identifier: GPL-3.0-or-later
// The open-file limit on a POSIX system. Built on UNIX only;
// DescriptorLimitPortable.cpp stands in elsewhere.
#include "cli/DescriptorLimit.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX

#include <sys/resource.h>

#include <limits>

void RaiseOpenFileLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

long OpenFileLimit()
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > rlim_t(std::numeric_limits<long>::max()))
        return std::numeric_limits<long>::max();
    return long(limit.rlim_cur);
}

#endif // Q_OS_UNIX
