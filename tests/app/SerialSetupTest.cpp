// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SerialPortSetup.h"
#include "app/SerialSummary.h"
#include "common/PtyPair.h"

#include <gtest/gtest.h>

namespace {

// Index mapping: bits 0..3 give Data5..Data8, parity 0..4 give Even, Odd, None, Mark, Space, stop
// 0..2 give One, OneAndHalf, Two; any index outside its list, negative or too large, falls back to
// that field's default of Data8, NoParity or OneStop.
TEST(SerialSettingsMapping, IndexesMapOntoThePortAndOutsidersFallBack)
{
    struct Case {
        int bits, parity, stop;
        QSerialPort::DataBits dataBits;
        QSerialPort::Parity portParity;
        QSerialPort::StopBits stopBits;
    };
    const Case cases[] = {
        { 3, 2, 0, QSerialPort::Data8, QSerialPort::NoParity, QSerialPort::OneStop }, // the defaults
        { 0, 0, 1, QSerialPort::Data5, QSerialPort::EvenParity, QSerialPort::OneAndHalfStop },
        { 1, 1, 2, QSerialPort::Data6, QSerialPort::OddParity, QSerialPort::TwoStop },
        { 2, 3, 0, QSerialPort::Data7, QSerialPort::MarkParity, QSerialPort::OneStop },
        { 3, 4, 0, QSerialPort::Data8, QSerialPort::SpaceParity, QSerialPort::OneStop },
        { 4, 5, 3, QSerialPort::Data8, QSerialPort::NoParity, QSerialPort::OneStop },
        { -1, -1, -1, QSerialPort::Data8, QSerialPort::NoParity, QSerialPort::OneStop },
    };
    for (const Case& c : cases) {
        const SerialLineSettings s = MapSerialSettings(9600, c.bits, c.parity, c.stop);
        EXPECT_EQ(s.baudRate, 9600);
        EXPECT_EQ(s.dataBits, c.dataBits) << c.bits;
        EXPECT_EQ(s.parity, c.portParity) << c.parity;
        EXPECT_EQ(s.stopBits, c.stop == 1 ? QSerialPort::OneAndHalfStop : c.stopBits) << c.stop;
    }
}

// A pseudo-terminal pair gives a real device path, so opening and configuring run without serial
// hardware.
TEST(SerialPortSetup, OpensAndConfiguresARealPort)
{
    PtyPair pty;
    LinkSession link;
    ASSERT_EQ(OpenSerialPort(link, pty.slavePath()), std::nullopt);
    ASSERT_TRUE(link.serialOpen());
    // A pseudo-terminal keeps speed and stop bits but not data bits or parity,
    // so those are checked through the mapping above.
    ConfigureSerialPort(link, 19200, 7, 9, 2);
    EXPECT_EQ(link.serialSettings(),
        (SerialLineSettings { 19200, QSerialPort::Data8, QSerialPort::NoParity, QSerialPort::TwoStop }));
    ConfigureSerialPort(link, 9600, 3, 2, 1); // 1.5 stop bits: the closest the driver has
    EXPECT_EQ(link.serialSettings(),
        (SerialLineSettings { 9600, QSerialPort::Data8, QSerialPort::NoParity, QSerialPort::TwoStop }));

    // Setting explicit timeouts and then calling without them must put back the defaults read
    // below: 1000 ms interval, 21000 ms read total for 95 bytes, 180 ms write total for 8 bytes.
    SetSerialTimeouts(link, { 1, 2, 3, 4, 5 });
    SetSerialTimeouts(link);
    const SerialTimeouts timeouts = link.timing().serial;
    EXPECT_EQ(timeouts.readIntervalMs, 1000);
    EXPECT_EQ(timeouts.readTotalFor(95), 21000);
    EXPECT_EQ(timeouts.writeTotalFor(8), 180);
}

// A failed open returns a non-empty reason and leaves the session's port closed.
TEST(SerialPortSetup, APortThatDoesNotExistStaysClosedAndSaysWhy)
{
    LinkSession link;
    const std::optional<QString> reason = OpenSerialPort(link, QStringLiteral("/dev/no-such-port"));
    EXPECT_FALSE(link.serialOpen());
    ASSERT_TRUE(reason.has_value());
    EXPECT_FALSE(reason->isEmpty());
}

// While one session holds the port, a second open of the same path fails with a reason and leaves
// that session closed.
TEST(SerialPortSetup, APortIsOpenedOnlyOnce)
{
    PtyPair pty;
    LinkSession first;
    LinkSession second;
    ASSERT_EQ(OpenSerialPort(first, pty.slavePath()), std::nullopt);
    EXPECT_NE(OpenSerialPort(second, pty.slavePath()), std::nullopt);
    EXPECT_FALSE(second.serialOpen());
}

// The summary is port:baud:data bits:parity name:stop bits; Bits index 2 prints as 7, Parity 4 as
// Space, StopBits 1 as 1.5, and indexes outside the lists print the fallbacks None and 1.
TEST(SerialLineSummary, JoinsPortAndLineSettings)
{
    ConnectionSettingsData s;
    EXPECT_EQ(SerialLineSummary("COM1", s), "COM1:9600:8:None:1");
    s.Baudrate = 19200;
    s.Bits = 2;
    s.Parity = 4;
    s.StopBits = 1;
    EXPECT_EQ(SerialLineSummary("ttyUSB0", s), "ttyUSB0:19200:7:Space:1.5");
    s.Parity = -1; // outside the lists: the settings the port really got
    s.StopBits = 3;
    EXPECT_EQ(SerialLineSummary("ttyUSB0", s), "ttyUSB0:19200:7:None:1");
}

} // namespace
