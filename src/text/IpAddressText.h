#pragma once

#include <QString>

#include <array>
#include <cstdint>

// Parses an IPv4 address as the operator types it: at most 19 characters, four
// numbers separated by dots or blanks, each in C's "%i" notation (leading
// blanks, a sign, 0x for hexadecimal, a leading 0 for octal), each 0 to 255.
// Whatever follows the fourth number is ignored, so "1.2.3.4.5" gives 1.2.3.4.
// On refusal `octets` keeps its earlier value.
bool ParseIpAddress(const QString& text, std::array<std::uint8_t, 4>& octets);
