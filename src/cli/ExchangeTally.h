// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/Exchange.h"
#include "link/FrameObserver.h"

#include <QByteArray>
#include <QString>

#include <map>

// Why an exchange of a meter's turn failed, as the metrics label it: the
// link's own reasons, and an exception the instrument answered with.
struct FailureKind {
    ExchangeError error = ExchangeError::None;
    bool exception = false; // the reply was a Modbus exception

    auto operator<=>(const FailureKind&) const = default;
};

// The "reason" label of a failure: "no_answer", "crc", "timeout", "exception",
// "line_lost"... The one place the reasons get their names.
QString FailureReasonLabel(const FailureKind& kind);

// Counts what went over one meter's link, from the frames as they pass: the
// requests, the requests sent again after theirs failed, and the failures by
// kind. The frames say everything but a line lost, which the link reports.
class ExchangeTally : public FrameObserver {
public:
    void frameSeen(const FrameRecord& frame) override;
    void lineLost();
    // A TCP reply whose header the link refused (wrong id, length...).
    void replyRefused(ExchangeError error);

    int requests() const { return requests_; }
    int retries() const { return retries_; }
    const std::map<FailureKind, int>& failures() const { return failures_; }

private:
    void failed(const FailureKind& kind);

    int requests_ = 0;
    int retries_ = 0;
    std::map<FailureKind, int> failures_;
    QByteArray lastRequest_;
    bool lastFailed_ = false;
};

// A reader whose links are tallied.
class TalliedReader {
public:
    virtual ~TalliedReader() = default;
    virtual const ExchangeTally& tally() const = 0;
};
