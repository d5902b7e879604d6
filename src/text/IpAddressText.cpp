#include "text/IpAddressText.h"

#include <cerrno>
#include <cstdlib>
#include <string>

namespace {

constexpr qsizetype kMaxTextLength = 19;

} // namespace

bool ParseIpAddress(const QString& text, std::array<std::uint8_t, 4>& octets)
{
    if (text.size() > kMaxTextLength) return false;

    // strtol works on bytes; a non-ASCII character can never belong to a
    // number, so any stand-in that is neither blank, sign nor digit stops it.
    std::string ascii;
    ascii.reserve(static_cast<std::size_t>(text.size()));
    for (QChar c : text) {
        const char16_t code = c.unicode();
        ascii.push_back(code == '.' ? ' ' : code < 0x80 ? static_cast<char>(code) : '?');
    }

    std::array<std::uint8_t, 4> parsed {};
    const char* cursor = ascii.c_str();
    for (std::uint8_t& octet : parsed) {
        char* end = nullptr;
        errno = 0;
        // Base 0 is the "%i" rule: 0x hexadecimal, leading 0 octal, else decimal.
        const long value = std::strtol(cursor, &end, 0);
        if (end == cursor || errno == ERANGE || value < 0 || value > 255) return false;
        octet = static_cast<std::uint8_t>(value);
        cursor = end;
    }
    octets = parsed;
    return true;
}
