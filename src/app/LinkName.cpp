// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/LinkName.h"

QString TcpLinkName(const QString& host, int port)
{
    // Host names are case-blind: one meter, one name, however it was typed.
    return QStringLiteral("tcp:%1:%2").arg(host.toLower()).arg(port);
}

QString SerialLinkName(const QString& device)
{
    return QStringLiteral("serial:") + device;
}
