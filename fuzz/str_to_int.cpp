// SPDX-License-Identifier: GPL-3.0-or-later
// StrToInt: a number it reads prints and reads back as itself, and the text
// and byte overloads agree.
#include "FuzzCheck.h"

#include "text/IntegerText.h"

#include <algorithm>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::int32_t> value = StrToInt(text);
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        FUZZ_REQUIRE(StrToInt(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()))) == value);
    if (!value) return 0;

    FUZZ_REQUIRE(StrToInt(std::to_string(*value)) == value);
    FUZZ_REQUIRE(StrToInt(" " + std::string(text) + "\t") == value); // blanks around change nothing
    return 0;
}
