// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace sim {

// Cuts the bytes of a serial line into request frames, without a clock: the
// owner says when the line has fallen silent.
//
// A frame ends early when the length its function code calls for is complete
// and the CRC over those bytes holds. Otherwise, as on a real line, it ends at
// the next silence, so a request longer or shorter than its function allows
// still reaches the handler whole and gets the exception reply an instrument
// gives. More than 256 bytes without a pause are no request at all: they are
// dropped up to the next silence.
class RtuFrameCutter {
public:
    static constexpr qsizetype kMaxFrame = 256;

    // The frames these bytes complete, oldest first.
    std::vector<QByteArray> feed(QByteArrayView bytes);
    // The line is silent: what is buffered is one frame (empty when nothing is).
    QByteArray endAtSilence();
    bool hasPending() const { return !buffer_.isEmpty() || overflowed_; }
    // What is buffered is the start of a request of a known length, or too short yet to tell:
    // the bytes still owed may come.
    bool awaitsMore() const;

    // The full request length for the bytes seen so far: 0 while more bytes are needed to
    // tell, -1 for a function whose requests have no known length.
    static int ExpectedRequestLength(QByteArrayView start);

private:
    QByteArray buffer_;
    bool overflowed_ = false;
};

} // namespace sim
