#pragma once

#include "link/Exchange.h"

#include <QString>

#include <optional>

// How an operation on the instrument ended, for whoever drives it; the
// operator has already been told through the OperationReport.
struct OperationOutcome {
    ExchangeError exchangeError = ExchangeError::None; // why no reply came
    QString refusal; // why a reply that came was refused (exception, wrong length, ...)

    bool ok() const { return exchangeError == ExchangeError::None && refusal.isEmpty(); }
};

// A read's outcome and, only when it succeeded, the decoded record: a failed
// read gives nothing to show, so nothing shown changes.
template <typename Record> struct ReadResult {
    OperationOutcome outcome;
    std::optional<Record> record;

    bool ok() const { return record.has_value(); }
};
