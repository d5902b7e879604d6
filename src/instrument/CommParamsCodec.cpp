// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/CommParams.h"

#include "link/BigEndian.h"

// Offsets follow registers 0x0000-0x0007, two bytes each. Register 0x0001 is split into the
// time-out (high byte, offset 2) and the speed (low byte, offset 3).
CommParams DecodeCommParams(std::span<const std::uint8_t> bytes)
{
    CommParams params;
    params.NetworkNumber = BigEndian::u16(bytes, 0);
    params.TimeoutIndex = BigEndian::u8(bytes, 2);
    params.SpeedIndex = BigEndian::u8(bytes, 3);
    params.ParityIndex = BigEndian::u16(bytes, 4);
    params.DataBitsIndex = BigEndian::u16(bytes, 6);
    params.StopBitsIndex = BigEndian::u16(bytes, 8);
    params.TcpPort = BigEndian::u16(bytes, 10);
    // Offsets 13, 12, 15, 14 give a, b, c, d because each IP register carries its earlier octet in
    // the low byte. The bytes A8 C0 0A 00 read as 192.168.0.10.
    params.IpAddress = { BigEndian::u8(bytes, 13), BigEndian::u8(bytes, 12), BigEndian::u8(bytes, 15), BigEndian::u8(bytes, 14) };
    return params;
}

CommParamsImage EncodeCommParams(const CommParams& params)
{
    CommParamsImage image {};
    BigEndian::putU16(image, 0, params.NetworkNumber);
    image[2] = params.TimeoutIndex;
    image[3] = params.SpeedIndex;
    BigEndian::putU16(image, 4, params.ParityIndex);
    BigEndian::putU16(image, 6, params.DataBitsIndex);
    BigEndian::putU16(image, 8, params.StopBitsIndex);
    BigEndian::putU16(image, 10, params.TcpPort);
    const auto& ip = params.IpAddress;
    // This mirrors the swap in DecodeCommParams, so encoding what was decoded gives back the same
    // bytes.
    image[12] = ip[1];
    image[13] = ip[0];
    image[14] = ip[3];
    image[15] = ip[2];
    return image;
}
