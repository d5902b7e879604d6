// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows-1251 codec: every byte decodes and encodes back to itself, and
// any text survives one trip through the code page unchanged after that.
#include "FuzzCheck.h"

#include "text/Cp1251.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString decoded = FromCp1251(bytes);
    FUZZ_REQUIRE(decoded.size() == bytes.size());
    FUZZ_REQUIRE(ToCp1251(decoded) == bytes);

    const QString text = QString::fromUtf8(bytes);
    const QByteArray encoded = ToCp1251(text);
    FUZZ_REQUIRE(encoded.size() <= text.size());
    FUZZ_REQUIRE(ToCp1251(FromCp1251(encoded)) == encoded);
    return 0;
}
