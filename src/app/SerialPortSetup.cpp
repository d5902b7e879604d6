#include "app/SerialPortSetup.h"

SerialLineSettings MapSerialSettings(
    std::int32_t baudrate, std::int32_t bits, std::int32_t parity, std::int32_t stopBits)
{
    SerialLineSettings settings;
    settings.baudRate = baudrate;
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

void OpenSerialPort(SerialLine& line, const QString& portName)
{
    line.open(portName);
}

void ConfigureSerialPort(
    SerialLine& line, std::int32_t baudrate, std::int32_t bits, std::int32_t parity, std::int32_t stopBits)
{
    if (!line.isOpen()) return;
    const SerialLineSettings settings = MapSerialSettings(baudrate, bits, parity, stopBits);
    QSerialPort& port = line.port();
    port.setBaudRate(settings.baudRate);
    port.setDataBits(settings.dataBits);
    port.setParity(settings.parity);
    QSerialPort::StopBits stopBitsSetting = settings.stopBits;
#ifndef Q_OS_WIN
    // Serial drivers outside Windows know no 1.5 stop bits (the port would
    // quietly send one); two are the closest a receiver expecting 1.5 accepts.
    if (stopBitsSetting == QSerialPort::OneAndHalfStop) stopBitsSetting = QSerialPort::TwoStop;
#endif
    port.setStopBits(stopBitsSetting);
    port.clearError();
}

void SetSerialTimeouts(SerialLine& line, const SerialTimeouts& timeouts)
{
    line.setTimeouts(timeouts);
}
