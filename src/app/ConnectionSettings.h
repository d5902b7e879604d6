// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <array>
#include <cstdint>

// How the program reaches the instrument; kept in the settings file between runs.
struct ConnectionSettingsData {
    std::int32_t Type = 0; // 0 serial port, anything else Ethernet
    std::int32_t NetAddr = 1; // Modbus address; its low byte starts every RTU request
    std::int32_t SerialPort = 0; // place of the port in the dialog's port list
    std::int32_t Baudrate = 9600;
    std::int32_t Bits = 3; // 0..3 for 5..8 data bits
    std::int32_t Parity = 2; // 0 even, 1 odd, 2 none, 3 mark, 4 space
    std::int32_t StopBits = 0; // 0, 1, 2 for 1, 1.5, 2 stop bits
    std::int32_t Delay = 100; // ms before each serial archive request
    bool Modem = false;
    std::array<std::uint8_t, 4> IpOctets {}; // first octet first; not kept in the file
    QString IP_Addr = QStringLiteral("192.168.0.1");
    std::int32_t EthernetPort = 502;
    // Behind a gateway. With Type not 0: RTU frames (NetAddr, PDU, CRC) through the
    // socket to a serial-to-Ethernet converter instead of Modbus TCP.
    bool RtuOverTcp = false;
    std::int32_t UnitId = 255; // Modbus TCP unit identifier; 255 reaches the instrument itself

    bool operator==(const ConnectionSettingsData&) const = default;
};
