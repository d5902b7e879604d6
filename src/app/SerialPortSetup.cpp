// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/SerialPortSetup.h"

SerialLineSettings MapSerialSettings(
    std::int32_t baudrate, std::int32_t bits, std::int32_t parity, std::int32_t stopBits)
{
    SerialLineSettings settings;
    settings.baudRate = baudrate;
    // Data-bit indexes 0 to 2 give 5 to 7 bits, and any other index, 3 or -1 alike, gives 8.
    switch (bits) {
    case 0:
        settings.dataBits = QSerialPort::Data5;
        break;
    case 1:
        settings.dataBits = QSerialPort::Data6;
        break;
    case 2:
        settings.dataBits = QSerialPort::Data7;
        break;
    default:
        settings.dataBits = QSerialPort::Data8;
        break;
    }
    // Index 2 has no case of its own and falls to no parity with every unlisted index, which keeps
    // the order Even, Odd, None, Mark, Space that SerialSummary's names use.
    switch (parity) {
    case 0:
        settings.parity = QSerialPort::EvenParity;
        break;
    case 1:
        settings.parity = QSerialPort::OddParity;
        break;
    case 3:
        settings.parity = QSerialPort::MarkParity;
        break;
    case 4:
        settings.parity = QSerialPort::SpaceParity;
        break;
    default:
        settings.parity = QSerialPort::NoParity;
        break;
    }
    // Index 0 and any unlisted index give one stop bit.
    switch (stopBits) {
    case 1:
        settings.stopBits = QSerialPort::OneAndHalfStop;
        break;
    case 2:
        settings.stopBits = QSerialPort::TwoStop;
        break;
    default:
        settings.stopBits = QSerialPort::OneStop;
        break;
    }
    return settings;
}

std::optional<QString> OpenSerialPort(LinkSession& link, const QString& portName)
{
    return link.openSerial(portName);
}

void ConfigureSerialPort(
    LinkSession& link, std::int32_t baudrate, std::int32_t bits, std::int32_t parity, std::int32_t stopBits)
{
    // With the port closed nothing is applied or kept, so these settings must be set again after
    // each open.
    if (!link.serialOpen()) return;
    link.configureSerial(MapSerialSettings(baudrate, bits, parity, stopBits));
}

void SetSerialTimeouts(LinkSession& link, const SerialTimeouts& timeouts)
{
    // The whole timing is copied and only its serial part replaced, so the other timing values
    // stay as they were.
    LinkTiming timing = link.timing();
    timing.serial = timeouts;
    link.setTiming(timing);
}
