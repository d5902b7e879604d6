// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

// Text-to-integer conversion for everything the operator types and the
// settings file holds: optional blanks around, an optional sign, then decimal
// digits, or hexadecimal after "0x"/"0X"/"$". Anything else, an empty text or a
// value outside 32 bits gives no number.
std::optional<std::int32_t> StrToInt(std::string_view text);
std::optional<std::int32_t> StrToInt(const QString& text);
