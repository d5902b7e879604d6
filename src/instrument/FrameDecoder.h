// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/FrameSequence.h"
#include "link/FrameObserver.h"

#include <QString>

// What is wrong with a frame, the first fault found in the order the link
// checks a reply. Views colour and filter on it.
enum class FrameFault {
    None,
    NoAnswer, // the request got no whole reply within its time-out
    Malformed, // empty, too short or too long for its function, or a function nobody knows
    CrcError, // RTU: the CRC does not hold
    WrongAddress, // RTU: a reply from another address than the request went to
    WrongTransactionId, // Modbus TCP: not the identifier of the request before it
    WrongProtocolId, // Modbus TCP: a protocol identifier other than 0
    WrongUnitId, // Modbus TCP: a unit identifier other than 255
    WrongLength, // the header's length or the reply's byte count disagrees with what came or was asked
    WrongFunction, // a reply to another function than the request's
    Exception, // the instrument refused the request
    ModemRefused, // the modem answered NO CARRIER, BUSY, ERROR, NO DIALTONE or NO ANSWER
};

// One frame made readable.
struct DecodedFrame {
    qint64 msecsSinceEpoch = 0;
    FrameDirection direction = FrameDirection::Sent;
    LinkKind link = LinkKind::Serial;
    FrameFormat format = FrameFormat::Rtu;
    FrameFault fault = FrameFault::None;
    // A reply or an unanswered request: milliseconds since the request; -1 when it was not seen.
    qint64 roundTripMs = -1;
    // "адрес 1, чтение входных регистров, с 0x1000, количество 45, CRC верна"; the round trip is apart.
    QString meaning;
    QString hex; // every byte of the frame, "01 04 10 00 00 2D 34 D7"

    bool isError() const { return fault != FrameFault::None; }
};

// Decodes one frame, given what came before it on its link. Reads no byte
// beyond `frame.bytes`, whatever their length.
DecodedFrame DecodeFrame(const FrameRecord& frame, const FrameContext& context);

// Decodes frames in the order they come, remembering each link's last request.
class FrameDecoder {
public:
    DecodedFrame decode(const FrameRecord& frame) { return DecodeFrame(frame, sequence_.follow(frame)); }
    void reset() { sequence_.reset(); }

private:
    FrameSequence sequence_;
};
