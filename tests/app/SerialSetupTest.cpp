#include "app/SerialPortSetup.h"
#include "app/SerialSummary.h"
#include "common/PtyPair.h"

#include <gtest/gtest.h>

namespace {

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

TEST(SerialPortSetup, OpensAndConfiguresARealPort)
{
    PtyPair pty;
    SerialLine line;
    OpenSerialPort(line, pty.slavePath());
    ASSERT_TRUE(line.isOpen());
    // A pseudo-terminal keeps speed and stop bits but not data bits or parity,
    // so those are checked through the mapping above.
    ConfigureSerialPort(line, 19200, 7, 9, 2);
    EXPECT_EQ(line.port().baudRate(), 19200);
    EXPECT_EQ(line.port().dataBits(), QSerialPort::Data8);
    EXPECT_EQ(line.port().parity(), QSerialPort::NoParity);
    EXPECT_EQ(line.port().stopBits(), QSerialPort::TwoStop);
    ConfigureSerialPort(line, 9600, 3, 2, 1); // 1.5 stop bits: the closest the driver has
    EXPECT_EQ(line.port().baudRate(), 9600);
    EXPECT_EQ(line.port().dataBits(), QSerialPort::Data8);
    EXPECT_EQ(line.port().parity(), QSerialPort::NoParity);
    EXPECT_EQ(line.port().stopBits(), QSerialPort::TwoStop);

    SetSerialTimeouts(line);
    EXPECT_EQ(line.timeouts().readIntervalMs, 1000);
    EXPECT_EQ(line.timeouts().readTotalFor(95), 21000);
    EXPECT_EQ(line.timeouts().writeTotalFor(8), 180);
}

TEST(SerialPortSetup, APortThatDoesNotExistStaysClosed)
{
    SerialLine line;
    OpenSerialPort(line, QStringLiteral("/dev/no-such-port"));
    EXPECT_FALSE(line.isOpen());
}

TEST(SerialPortSetup, APortIsOpenedOnlyOnce)
{
    PtyPair pty;
    SerialLine first;
    SerialLine second;
    OpenSerialPort(first, pty.slavePath());
    ASSERT_TRUE(first.isOpen());
    OpenSerialPort(second, pty.slavePath());
    EXPECT_FALSE(second.isOpen());
}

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
