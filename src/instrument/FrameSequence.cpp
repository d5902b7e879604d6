// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/FrameSequence.h"

#include <algorithm>

FrameContext FrameSequence::follow(const FrameRecord& frame)
{
    // The link kind indexes the per-link array; a value past it gives an empty context and notes
    // nothing.
    const auto link = static_cast<std::size_t>(frame.link);
    if (link >= lastRequests_.size()) return {};
    FrameContext& last = lastRequests_[link];
    // Copied before the update, so a reply gets the request before it, and a request gets the one
    // it replaces.
    const FrameContext before = last;
    if (frame.direction == FrameDirection::Sent) {
        last.requestSeen = true;
        last.requestMsecsSinceEpoch = frame.msecsSinceEpoch;
        last.requestFormat = frame.format;
        // Only the head is kept; requestSize keeps the whole length.
        const std::size_t size = std::min(frame.bytes.size(), last.requestHead.size());
        std::copy_n(frame.bytes.begin(), size, last.requestHead.begin());
        last.requestHeadSize = static_cast<std::uint8_t>(size);
        last.requestSize = frame.bytes.size();
    }
    return before;
}
