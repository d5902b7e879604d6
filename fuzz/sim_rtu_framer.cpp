// SPDX-License-Identifier: GPL-3.0-or-later
// The simulator's serial framing. Input: a run of line bytes in which 0xFF 0xFE
// stands for a pause in the line (a pair chosen so that it is rare in requests).
#include "FuzzCheck.h"

#include "link/Crc16.h"
#include "sim/RtuFrameCutter.h"

#include <cstdint>
#include <vector>

namespace {

bool crcHolds(const QByteArray& frame)
{
    return Crc16(std::span(
               reinterpret_cast<const std::uint8_t*>(frame.constData()), static_cast<std::size_t>(frame.size())))
        == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView input(data, static_cast<qsizetype>(size));
    sim::RtuFrameCutter cutter;
    QByteArray burst; // the bytes between two pauses
    QByteArray framesOfBurst;
    qsizetype start = 0;

    const auto endBurst = [&] {
        const QByteArray rest = cutter.endAtSilence();
        FUZZ_REQUIRE(!cutter.hasPending());
        framesOfBurst += rest;
        // A burst the line could carry comes out whole and in order; a longer one is dropped from the point it
        // overflowed.
        if (burst.size() <= sim::RtuFrameCutter::kMaxFrame) FUZZ_REQUIRE(framesOfBurst == burst);
        FUZZ_REQUIRE(burst.startsWith(framesOfBurst));
        burst.clear();
        framesOfBurst.clear();
    };

    while (start < input.size()) {
        const qsizetype pause = input.indexOf(QByteArrayView("\xFF\xFE", 2), start);
        const qsizetype end = pause < 0 ? input.size() : pause;
        // Feed the stretch in pieces of up to 7 bytes, as a serial port delivers them.
        for (qsizetype at = start; at < end; at += 7) {
            const QByteArrayView piece = input.sliced(at, std::min<qsizetype>(7, end - at));
            burst += piece;
            for (const QByteArray& frame : cutter.feed(piece)) {
                // A frame cut before the pause has the length its function calls for, and its CRC holds.
                FUZZ_REQUIRE(frame.size() == sim::RtuFrameCutter::ExpectedRequestLength(frame));
                FUZZ_REQUIRE(frame.size() <= sim::RtuFrameCutter::kMaxFrame && crcHolds(frame));
                framesOfBurst += frame;
            }
        }
        if (pause < 0) break;
        endBurst();
        start = pause + 2;
    }
    endBurst();
    return 0;
}
