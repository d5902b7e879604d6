// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/FrameMeaning.h"

#include <QString>

#include <cstdint>
#include <span>

// The instrument's functions by name: "чтение регистров хранения", ...; empty for a code it does not answer.
QString FunctionName(std::uint8_t function);

// A request PDU (function code first).
void DescribeRequestPdu(std::span<const std::uint8_t> pdu, FrameMeaning& meaning);
// A reply PDU; `requestPdu` is the PDU of the request before it (empty when unknown).
void DescribeReplyPdu(
    std::span<const std::uint8_t> pdu, std::span<const std::uint8_t> requestPdu, FrameMeaning& meaning);
