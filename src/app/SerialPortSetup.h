#pragma once

#include "link/SerialLine.h"
#include "link/SerialTimeouts.h"

#include <QSerialPort>
#include <QString>

#include <cstdint>

// Line settings as the port takes them, mapped from the stored indexes.
struct SerialLineSettings {
    std::int32_t baudRate = 9600;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;

    bool operator==(const SerialLineSettings&) const = default;
};

// Indexes outside their lists fall back to 8 data bits, no parity, 1 stop bit.
SerialLineSettings MapSerialSettings(
    std::int32_t baudrate, std::int32_t bits, std::int32_t parity, std::int32_t stopBits);

// Opens the named port exclusively; the line stays closed when it cannot be opened.
void OpenSerialPort(SerialLine& line, const QString& portName);
// Applies the line settings; failures leave the port as it was and are not reported.
void ConfigureSerialPort(
    SerialLine& line, std::int32_t baudrate, std::int32_t bits, std::int32_t parity, std::int32_t stopBits);
void SetSerialTimeouts(SerialLine& line, const SerialTimeouts& timeouts = kStandardSerialTimeouts);
