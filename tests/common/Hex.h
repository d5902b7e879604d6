// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

// "01 03 00 00" <-> bytes, for tables of frames.
inline std::vector<std::uint8_t> Bytes(const char* hex)
{
    // Spaces are stripped before decoding, so "01 03 00 00" gives the four bytes 0x01, 0x03, 0x00,
    // 0x00.
    const QByteArray raw = QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
    return { raw.begin(), raw.end() };
}

// Same decoding as Bytes, returned as a QByteArray.
inline QByteArray Raw(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex).replace(' ', ""));
}

inline QByteArray Raw(const std::vector<std::uint8_t>& bytes)
{
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

inline QByteArray HexOf(const QByteArray& raw)
{
    // Uppercase pairs separated by spaces, so the bytes 0x01, 0xab read "01 AB".
    return raw.toHex(' ').toUpper();
}
