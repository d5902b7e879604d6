#pragma once

#include <QString>

#include <array>
#include <cstdint>

// Parses an IPv4 address as the operator types it: at most 19 characters, four
// numbers that fill the text, separated by single dots with blanks allowed
// around them. Each number is in C's "%i" notation (a sign, 0x for
// hexadecimal, a leading 0 for octal) and lies in 0 to 255. A digit that does
// not fit its notation, another separator, a fifth number or anything after
// the fourth refuses the text, so "192.168.08.1" never becomes 192.168.0.8.
// On refusal `octets` keeps its earlier value.
bool ParseIpAddress(const QString& text, std::array<std::uint8_t, 4>& octets);
