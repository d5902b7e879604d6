// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// Parses an IPv4 address as the operator types it: at most 19 characters, four
// numbers that fill the text, separated by single dots with blanks allowed
// around them. Each number is in C's "%i" notation (a sign, 0x for
// hexadecimal, a leading 0 for octal) and lies in 0 to 255. A digit that does
// not fit its notation, another separator, a fifth number or anything after
// the fourth refuses the text, so "192.168.08.1" never becomes 192.168.0.8.
// On refusal `octets` keeps its earlier value.
bool ParseIpAddress(const QString& text, std::array<std::uint8_t, 4>& octets);

// An accepted address and whether a leading zero changed what it means: an
// octet such as "010" is octal (8), not the ten an operator may have meant.
// "00" or "007" read the same either way and do not count.
struct IpAddressReading {
    std::array<std::uint8_t, 4> octets {};
    bool octalChangesValue = false;
};

// The reading of ParseIpAddress; nothing for a text it refuses.
std::optional<IpAddressReading> ReadIpAddress(const QString& text);

// The octets in decimal, joined by dots: "127.0.0.8".
QString IpOctetsText(const std::array<std::uint8_t, 4>& octets);

// "Адрес 127.0.0.010 будет понят как 127.0.0.8. Продолжить?" for a text whose
// leading zeros change its meaning; empty for any other text.
QString OctalAddressQuestion(const QString& text);
