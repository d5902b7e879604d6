// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/Exchange.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

// Unanswered: the request sent last got no (whole) reply within its time-out;
// the record carries no bytes.
enum class FrameDirection { Sent, Received, Unanswered };

// How a frame's bytes are laid out: an RTU frame (address, PDU, CRC), a Modbus
// TCP frame (header, PDU), or the text of a modem's AT dialogue.
enum class FrameFormat { Rtu, ModbusTcp, ModemText };

// One frame as it went on or came off the wire.
struct FrameRecord {
    qint64 msecsSinceEpoch = 0;
    FrameDirection direction = FrameDirection::Sent;
    LinkKind link = LinkKind::Serial;
    FrameFormat format = FrameFormat::Rtu;
    std::span<const std::uint8_t> bytes; // valid during the call only
};

// Sees every frame the link sends and receives (a traffic monitor, a log).
class FrameObserver {
public:
    virtual ~FrameObserver() = default;
    virtual void frameSeen(const FrameRecord& frame) = 0;
};

// The observers attached to one link. Telling them costs one test of an empty
// list when nobody listens.
class FrameObservers {
public:
    void attach(FrameObserver* observer) { observers_.push_back(observer); }
    void detach(FrameObserver* observer)
    {
        observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
    }
    void tell(FrameDirection direction, LinkKind link, FrameFormat format, std::span<const std::uint8_t> bytes) const
    {
        if (observers_.empty()) return;
        tellAll({ currentTime(), direction, link, format, bytes });
    }

private:
    static qint64 currentTime();
    void tellAll(const FrameRecord& frame) const;

    std::vector<FrameObserver*> observers_;
};
