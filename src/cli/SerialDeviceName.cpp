// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SerialDeviceName.h"

QString SerialDeviceLocation(const QString& given)
{
#if defined(Q_OS_UNIX)
    // On Unix a name beginning with "/", "./" or "../" stays as it is; anything else gets "/dev/"
    // in front, so "pts/3" becomes "/dev/pts/3". Elsewhere the name is never changed.
    if (given.startsWith(QLatin1Char('/')) || given.startsWith(QLatin1String("./"))
        || given.startsWith(QLatin1String("../")))
        return given;
    return QStringLiteral("/dev/") + given;
#else
    return given;
#endif
}

QString SerialPortNotOpenText(const QString& given, const QString& reason)
{
    const QString location = SerialDeviceLocation(given);
    // The looked-up location is added only when it differs, so "/dev/ttyS0" is named just once.
    const QString device = location == given ? given : QStringLiteral("%1 (%2)").arg(given, location);
    return QStringLiteral("Порт не открыт: %1: %2").arg(device, reason);
}
