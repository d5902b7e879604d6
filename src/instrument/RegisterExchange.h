// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/OperationReport.h"
#include "instrument/OperationResult.h"
#include "link/Exchange.h"

#include <cstdint>
#include <span>

// The steps every register operation shares, in their order: progress status,
// exchange, the failure texts, the reply check, the outcome status.

struct OperationTexts {
    const char* progress; // panel 1 while the exchange runs
    const char* failure; // panel 1 after a failure the operator is told of
    const char* success; // panel 1 after success
};

// Reads `destination.size() / 2` registers from `first` with `function`; the
// destination is filled only when the reply is accepted and carries all of them;
// it must live until the task ends.
Task<OperationOutcome> ReadRegisterBlock(Exchange& exchange, OperationReport& report, std::uint8_t function,
    std::uint16_t first, std::span<std::uint8_t> destination, const OperationTexts& texts);

// Writes the registers whose bytes are `values`, from `first`.
Task<OperationOutcome> WriteRegisterBlock(Exchange& exchange, OperationReport& report, std::uint16_t first,
    std::span<const std::uint8_t> values, const OperationTexts& texts);
