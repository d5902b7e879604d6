// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/SerialDeviceName.h"

#include "common/TemporaryWorkingDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPort>

#include <gtest/gtest.h>

namespace {

QSerialPort::SerialPortError OpenError(const QString& name)
{
    QSerialPort port(name);
    port.open(QIODevice::ReadWrite);
    return port.error();
}

// The place named must be the one the port library really opens: every name
// below exists as a plain file beside the current folder, where a bare name is
// not looked for, so the two readings give different errors.
TEST(SerialDeviceName, NamesThePlaceThePortLibraryOpens)
{
    TemporaryWorkingDir cwd;
    ASSERT_TRUE(cwd.isValid());
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("sub/inner")));
    for (const char* place : { "miratline", "sub/miratline", "sub/inner/miratline" }) {
        QFile file(QString::fromLatin1(place));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << place;
    }
    ASSERT_TRUE(QDir::setCurrent(QStringLiteral("sub")));

    for (const char* given : { "miratline", "inner/miratline", "./miratline", "../miratline", "../sub/miratline" }) {
        const QString name = QString::fromLatin1(given);
        const QString location = SerialDeviceLocation(name);
        EXPECT_EQ(OpenError(name), OpenError(QFileInfo(location).absoluteFilePath()))
            << given << " said to be " << location.toStdString();
    }
    EXPECT_EQ(SerialDeviceLocation(QStringLiteral("ttyUSB0")), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(SerialDeviceLocation(QStringLiteral("/dev/ttyS0")), QStringLiteral("/dev/ttyS0"));
}

TEST(SerialDeviceName, TheMessageNamesWhatWasGivenAndWhereItLookedWhenThatDiffers)
{
    EXPECT_EQ(SerialPortNotOpenText(QStringLiteral("tty_x"), QStringLiteral("No such file or directory")),
        QStringLiteral("Порт не открыт: tty_x (/dev/tty_x): No such file or directory"));
    EXPECT_EQ(SerialPortNotOpenText(QStringLiteral("/dev/ttyUSB9"), QStringLiteral("No such file or directory")),
        QStringLiteral("Порт не открыт: /dev/ttyUSB9: No such file or directory"));
    EXPECT_EQ(SerialPortNotOpenText(QStringLiteral("./line"), QStringLiteral("Permission denied")),
        QStringLiteral("Порт не открыт: ./line: Permission denied"));
}

} // namespace
