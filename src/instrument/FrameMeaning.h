// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/FrameDecoder.h"

#include <QString>

#include <cstdint>
#include <span>

// The meaning of a frame as it is put together: parts joined by ", ", and the
// first fault noted.
class FrameMeaning {
public:
    void add(const QString& part)
    {
        if (part.isEmpty()) return;
        if (!text_.isEmpty()) text_ += QLatin1String(", ");
        text_ += part;
    }
    // Keeps the first fault: later ones follow from it more often than not.
    void flag(FrameFault fault)
    {
        if (fault_ == FrameFault::None) fault_ = fault;
    }
    const QString& text() const { return text_; }
    FrameFault fault() const { return fault_; }

private:
    QString text_;
    FrameFault fault_ = FrameFault::None;
};
