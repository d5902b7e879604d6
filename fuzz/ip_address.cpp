// SPDX-License-Identifier: GPL-3.0-or-later
// ParseIpAddress: an accepted text is four numbers and nothing more; the
// octets print and read back as themselves; a refusal changes nothing.
#include "FuzzCheck.h"

#include "text/IpAddressText.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::array<std::uint8_t, 4> untouched { 11, 22, 33, 44 };
    std::array<std::uint8_t, 4> octets = untouched;
    if (!ParseIpAddress(text, octets)) {
        FUZZ_REQUIRE(octets == untouched);
        return 0;
    }
    FUZZ_REQUIRE(text.size() <= 19);
    FUZZ_REQUIRE(text.count(QLatin1Char('.')) == 3);

    const QString dotted = QStringLiteral("%1.%2.%3.%4").arg(octets[0]).arg(octets[1]).arg(octets[2]).arg(octets[3]);
    std::array<std::uint8_t, 4> again = untouched;
    FUZZ_REQUIRE(ParseIpAddress(dotted, again) && again == octets);

    // A fifth number or a trailing character is never read as the same address.
    for (const QString& tail : { QStringLiteral(".1"), QStringLiteral("8"), QStringLiteral("x") }) {
        std::array<std::uint8_t, 4> longer = untouched;
        if (ParseIpAddress(text + tail, longer)) FUZZ_REQUIRE(longer != octets);
    }
    return 0;
}
