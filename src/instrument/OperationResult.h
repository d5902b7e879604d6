// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/Exchange.h"
#include "link/ReplyCheck.h"

#include <optional>

// How an operation on the instrument ended, for whoever drives it; the
// operator has already been told through the OperationReport.
struct OperationOutcome {
    ExchangeError exchangeError = ExchangeError::None; // why no reply came
    ReplyProblem replyProblem = ReplyProblem::None; // why a reply that came was refused
    std::uint8_t exceptionCode = 0; // the instrument's code, for ReplyProblem::Exception

    bool ok() const { return exchangeError == ExchangeError::None && replyProblem == ReplyProblem::None; }
    bool operator==(const OperationOutcome&) const = default;
};

// A read's outcome and, only when it succeeded, the decoded record: a failed
// read gives nothing to show, so nothing shown changes.
template <typename Record> struct ReadResult {
    OperationOutcome outcome;
    std::optional<Record> record;

    bool ok() const { return record.has_value(); }
};
