// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/FrameMeaning.h"

#include <QString>

#include <cstdint>
#include <span>

// A modem's AT dialogue: the text with its control bytes made visible, and
// what a known command or answer means.
void DescribeModemText(std::span<const std::uint8_t> bytes, FrameDirection direction, FrameMeaning& meaning);

// The bytes as text: printable ASCII as it is; CR, LF and tab as \r, \n and \t;
// a backslash and a double quote with a backslash before them; every other
// byte as \xHH. The text is plain ASCII whatever came.
QString VisibleText(std::span<const std::uint8_t> bytes);
