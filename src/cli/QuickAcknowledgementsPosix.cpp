// SPDX-License-Identifier: GPL-3.0-or-later
// Quick acknowledgements on a POSIX system that has them. Built on UNIX only;
// QuickAcknowledgementsPortable.cpp stands in elsewhere.
#include "cli/QuickAcknowledgements.h"

#include <QtGlobal>

#ifdef Q_OS_UNIX

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

void AcknowledgeAtOnce(int socket)
{
#ifdef TCP_QUICKACK
    const int on = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
    (void)socket;
#endif
}

#endif // Q_OS_UNIX
