// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Read and write time-outs of the serial line, in the shape of the classic
// COMMTIMEOUTS: a read of n bytes ends when the n bytes are in, `readIntervalMs`
// after a byte that no other follows, or at the latest
// `readTotalConstantMs + readTotalPerByteMs * n` after it began.
struct SerialTimeouts {
    int readIntervalMs = 1000;
    int readTotalPerByteMs = 200;
    int readTotalConstantMs = 2000;
    int writeTotalPerByteMs = 10;
    int writeTotalConstantMs = 100;

    int readTotalFor(int byteCount) const { return readTotalConstantMs + readTotalPerByteMs * byteCount; }
    int writeTotalFor(int byteCount) const { return writeTotalConstantMs + writeTotalPerByteMs * byteCount; }
};

// The fixed values the instrument link always runs with.
inline constexpr SerialTimeouts kStandardSerialTimeouts {};
