// SPDX-License-Identifier: GPL-3.0-or-later
// The frame decoder over a run of frames, so replies meet the requests before
// them. Input: records of a control byte (layout, direction, link and the time
// since the frame before), a length byte (255: the rest of the input) and that
// many bytes, as many records as the input holds.
#include "FuzzCheck.h"

#include "instrument/FrameDecoder.h"
#include "instrument/FrameLine.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(const QByteArray& text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.constData());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char lead = *p;
        int extra = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++p;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            extra = 1;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            extra = 2;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            extra = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (end - p <= extra) return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            code = code << 6 | (p[i] & 0x3F);
        }
        if ((extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) || code > 0x10FFFF
            || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += extra + 1;
    }
    return true;
}

// The hex text read back into bytes; false when it is not exactly "HH HH ...".
bool ParseHex(const QString& hex, std::vector<std::uint8_t>& bytes)
{
    if (hex.isEmpty()) return true;
    if (hex.size() % 3 != 2) return false;
    for (qsizetype at = 0; at < hex.size(); at += 3) {
        if (at > 0 && hex[at - 1] != QLatin1Char(' ')) return false;
        bool ok = false;
        const uint value = hex.mid(at, 2).toUInt(&ok, 16);
        if (!ok || hex[at].isLower() || hex[at + 1].isLower()) return false;
        bytes.push_back(static_cast<std::uint8_t>(value));
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FrameDecoder decoder;
    qint64 now = 1'700'000'000'000;
    std::size_t at = 0;
    while (at + 2 <= size) {
        const std::uint8_t control = data[at];
        const std::size_t wanted = data[at + 1] == 0xFF ? size : data[at + 1];
        at += 2;
        const std::size_t length = std::min(wanted, size - at);
        // Exactly the frame's bytes on the heap, so a read past them is a sanitizer report.
        const std::vector<std::uint8_t> bytes(data + at, data + at + length);
        at += length;

        const auto format = static_cast<FrameFormat>(control % 3);
        const auto direction = static_cast<FrameDirection>(control / 3 % 3);
        const auto link = static_cast<LinkKind>(control / 9 % 3);
        now += control / 27 * 997;
        const DecodedFrame decoded = decoder.decode({ now, direction, link, format, bytes });

        std::vector<std::uint8_t> shown;
        FUZZ_REQUIRE(ParseHex(decoded.hex, shown));
        FUZZ_REQUIRE(shown == bytes);
        FUZZ_REQUIRE(!decoded.meaning.isEmpty());
        const QString line = FrameLine(decoded);
        FUZZ_REQUIRE(!line.contains(QChar::ReplacementCharacter));
        FUZZ_REQUIRE(IsValidUtf8(line.toUtf8()));
        FUZZ_REQUIRE(line.contains(decoded.meaning));
        FUZZ_REQUIRE(decoded.hex.isEmpty() || line.endsWith(QLatin1String(" | ") + decoded.hex));
        // One line of text whatever came: no control character survives into it.
        FUZZ_REQUIRE(
            std::none_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; }));
        if (direction == FrameDirection::Unanswered) FUZZ_REQUIRE(decoded.fault == FrameFault::NoAnswer);
        if (direction == FrameDirection::Sent) FUZZ_REQUIRE(decoded.roundTripMs == -1);
        FUZZ_REQUIRE(decoded.roundTripMs >= -1);
    }
    return 0;
}
