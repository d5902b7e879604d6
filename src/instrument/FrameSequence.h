// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/FrameObserver.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

// What the frames before one say about it: the request sent last on its link,
// so that a reply can be timed and its header and function compared.
struct FrameContext {
    // A Modbus TCP header and the first five bytes of the PDU: enough for every
    // field a reply is compared with (RTU needs the first six bytes).
    static constexpr std::size_t kRequestHeadCapacity = 12;

    bool requestSeen = false;
    qint64 requestMsecsSinceEpoch = 0;
    FrameFormat requestFormat = FrameFormat::Rtu;
    std::array<std::uint8_t, kRequestHeadCapacity> requestHead {};
    std::uint8_t requestHeadSize = 0;
    std::size_t requestSize = 0; // the whole request, of which the head is the start

    // The request's first bytes, as many as it had up to the capacity.
    std::span<const std::uint8_t> requestBytes() const { return { requestHead.data(), requestHeadSize }; }
};

// Follows the frames of every link in the order they come. Cheap enough for
// the observer's call: it copies at most a few bytes of each request.
class FrameSequence {
public:
    // Notes `frame` and returns what came before it on its link.
    FrameContext follow(const FrameRecord& frame);
    // Forgets every request, as after a gap in the frames.
    void reset() { lastRequests_ = {}; }

private:
    static constexpr std::size_t kLinkKinds = 3;
    std::array<FrameContext, kLinkKinds> lastRequests_ {};
};
