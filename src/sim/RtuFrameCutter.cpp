// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/RtuFrameCutter.h"

#include "link/Crc16.h"
#include "link/ModbusFunctions.h"

#include <cstdint>
#include <span>

namespace sim {

namespace {

// Run over a frame together with its two CRC bytes, the check yields 0 exactly when those bytes
// match the rest.
bool crcHolds(QByteArrayView frame)
{
    return Crc16(std::span(reinterpret_cast<const std::uint8_t*>(frame.data()), static_cast<std::size_t>(frame.size())))
        == 0;
}

} // namespace

int RtuFrameCutter::ExpectedRequestLength(QByteArrayView start)
{
    // The address and function bytes are needed before any length can be told.
    if (start.size() < 2) return 0;
    switch (static_cast<std::uint8_t>(start[1])) {
    case Modbus::ReadHoldingRegisters:
    case Modbus::ReadInputRegisters:
        return 8;
    case Modbus::WriteMultipleRegisters:
        // Address, function, first (2), count (2) and byte count make 7 bytes, then the data and 2
        // CRC bytes: a byte count of 4 gives 13.
        return start.size() < 7 ? 0 : 9 + static_cast<std::uint8_t>(start[6]);
    case Modbus::ReadHourlyRecord:
    case Modbus::ReadDailyRecord:
    case Modbus::ReadMonthlyRecord:
        // Address, function, record index (2) and CRC (2).
        return 6;
    default:
        // With -1 the loop stops at once, and such a frame ends only at silence.
        return -1;
    }
}

std::vector<QByteArray> RtuFrameCutter::feed(QByteArrayView bytes)
{
    std::vector<QByteArray> frames;
    // After an overflow, every byte is discarded until endAtSilence clears the flag.
    if (overflowed_) return frames;
    buffer_.append(bytes);
    // Several requests that arrive back to back in one read are cut one after another; the loop
    // stops at the first that is not yet complete and intact.
    for (;;) {
        const int expected = ExpectedRequestLength(buffer_);
        // A frame whose CRC fails at its nominal length is longer or damaged; the pause decides.
        if (expected <= 0 || buffer_.size() < expected || !crcHolds(QByteArrayView(buffer_).first(expected))) break;
        frames.push_back(buffer_.left(expected));
        buffer_.remove(0, expected);
    }
    // Only what is left after the complete frames counts toward the limit. A longer remainder is
    // dropped, and further bytes are ignored until the next silence.
    if (buffer_.size() > kMaxFrame) {
        buffer_.clear();
        overflowed_ = true;
    }
    return frames;
}

bool RtuFrameCutter::awaitsMore() const
{
    if (overflowed_ || buffer_.isEmpty()) return false;
    const int expected = ExpectedRequestLength(buffer_);
    // A value of 0 means the bytes are too short to tell; -1 (unknown function) is not awaiting,
    // so the ordinary gap applies.
    return expected == 0 || buffer_.size() < expected;
}

QByteArray RtuFrameCutter::endAtSilence()
{
    // After an overflow the buffer was cleared, so the silence returns an empty frame and only
    // resets the flag.
    overflowed_ = false;
    QByteArray frame;
    frame.swap(buffer_);
    return frame;
}

} // namespace sim
