// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/UsageError.h"

#include <QString>

#include <cstdint>
#include <optional>

// The option values shared by the command line and the --targets file. Each
// check returns the refusal, or nothing when it stored the value.

struct IntRange {
    int min;
    int max;
};

inline constexpr IntRange kBaudRange { 50, 4000000 };
inline constexpr IntRange kAddressRange { 1, 255 };
inline constexpr IntRange kDelayRange { 0, 60000 };
inline constexpr IntRange kTcpPortRange { 1, 65535 };
inline constexpr IntRange kRecordCountRange { 1, 65535 };
inline constexpr IntRange kReplyTimeoutRange { 50, 600000 };
inline constexpr IntRange kModemGuardRange { 20, 10000 };
inline constexpr int kDefaultTcpPort = 502;
// Fleet runs and the dial.
inline constexpr IntRange kJobsRange { 1, 10000 };
inline constexpr IntRange kDialTimeoutRange { 100, 600000 };
inline constexpr IntRange kRetryRoundsRange { 0, 100 };
inline constexpr int kShardCountMax = 100000;

std::optional<UsageError> ParseInteger(const QString& option, const QString& text, IntRange range, int& out);
// --data-bits 5..8 into the settings' index 0..3.
std::optional<UsageError> ParseDataBits(const QString& option, const QString& text, std::int32_t& index);
// none|odd|even|mark|space into the settings' index (0 even, 1 odd, 2 none, 3 mark, 4 space).
std::optional<UsageError> ParseParity(const QString& option, const QString& text, std::int32_t& index);
// 1|1.5|2 into the settings' index 0..2.
std::optional<UsageError> ParseStopBits(const QString& option, const QString& text, std::int32_t& index);
// HOST[:PORT], an IPv6 address in brackets; the port defaults to 502.
std::optional<UsageError> ParseTcpEndpoint(const QString& option, const QString& text, QString& host, int& port);
// The number goes into the modem's dial command, so only dialing characters pass.
std::optional<UsageError> CheckDialNumber(const QString& option, const QString& text);
// Values reach a modem command, a device, a host or a file name, where a line
// end or another control character would change what is sent or opened.
std::optional<UsageError> CheckNoControlCharacter(const QString& option, const QString& text);
