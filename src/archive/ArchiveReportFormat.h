// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveKind.h"
#include "archive/ArchiveRecord.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <span>
#include <string>

// What a report takes from the current data.
struct ArchiveReportSettings {
    std::uint16_t serialNumber = 0;
    std::uint16_t forwardDecimals = 0; // selectors: 0 none, 1 one, any other two decimals
    std::uint16_t reverseDecimals = 0;
};

// "ZIMRAarchH1234.txt" and its daily and monthly siblings.
QString ArchiveReportFileName(ArchiveKind kind, std::uint16_t serialNumber);

// The time column of a pair's line without its tab: "13-14ч 05.03.2009" (hourly,
// dated by the later record), "05.03.2009" (daily), "03.2009" (monthly), both
// by the earlier record. UTF-8.
std::string ArchiveReportTimeText(ArchiveKind kind, const ArchiveRecord& earlier, const ArchiveRecord& later);

// One data line (UTF-8, ending "\r\n") for the pair of consecutive records.
std::string ArchiveReportLine(
    ArchiveKind kind, const ArchiveReportSettings& settings, const ArchiveRecord& earlier, const ArchiveRecord& later);

// The whole report for a run of consecutive records, oldest first: the serial
// number line, the title and column header, then one line per pair. Windows-1251
// bytes, every line ending in CR LF, nothing else.
QByteArray FormatArchiveReport(
    ArchiveKind kind, const ArchiveReportSettings& settings, std::span<const ArchiveRecord> run);
