// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/ExchangeTally.h"
#include "cli/LinkMeterReader.h"

// The link reader of a run that writes --metrics: the same reader, with what
// went over its link counted for the meter's metrics.
class TalliedLinkReader : public LinkMeterReader, public TalliedReader {
public:
    TalliedLinkReader(StopRequest& stop, QChar decimalPoint);
    ~TalliedLinkReader() override;

    const ExchangeTally& tally() const override { return tally_; }

private:
    ExchangeTally tally_;
};
