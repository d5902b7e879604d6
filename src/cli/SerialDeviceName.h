// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// Where the serial port is looked for when named `given`: a bare name such as
// "ttyUSB0" or "pts/3" is a device in /dev, a path ("/dev/ttyS0", "./line")
// is taken as it is. The port library makes the same choice when it opens it.
QString SerialDeviceLocation(const QString& given);

// "Порт не открыт: <given>: <reason>", naming the device as the operator gave
// it and, when it differs, where it was looked for:
// "Порт не открыт: tty_x (/dev/tty_x): No such file or directory".
QString SerialPortNotOpenText(const QString& given, const QString& reason);
