// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The report an archive reading must give, built with printf straight from the
// simulated instrument's own records, so the program's report writer is
// checked against a second, independent reading of the record layout. It
// holds only for what printf prints plainly, which is checked of the records.

#include "sim/ArchiveEntry.h"
#include "text/Cp1251.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace simreport {

inline std::string Printf(const char* format, auto... args)
{
    char buffer[256];
    const int length = std::snprintf(buffer, sizeof buffer, format, args...);
    return length < 0 ? std::string() : std::string(buffer, std::min<std::size_t>(sizeof buffer - 1, length));
}

inline std::string VolumeColumn(long long d, std::uint16_t selector)
{
    if (selector == 0) return Printf("%9lld\t", d);
    if (selector == 1) return Printf("%9lld.%01lld\t", d / 10, d % 10);
    return Printf("%9lld.%02lld\t", d / 100, d % 100);
}

// printf gives the report's bytes only where the totals grow, the pressure is
// finite and no rounding tie arises; the records are checked for that first.
inline bool PrintsPlainly(const sim::ArchiveEntry& earlier, const sim::ArchiveEntry& later)
{
    const double eighths = double(later.pressure) * 8;
    const bool tie = std::trunc(eighths) == eighths && std::fmod(eighths, 2.0) != 0;
    return later.forwardTotal >= earlier.forwardTotal && later.reverseTotal >= earlier.reverseTotal
        && later.workTimeSeconds >= earlier.workTimeSeconds && std::isfinite(later.pressure) && !tie;
}

// The report of the records first .. first + n - 1.
inline QByteArray ExpectedReport(sim::ArchiveKind kind, const std::vector<sim::RecordBytes>& records, int first, int n,
    std::uint16_t serial, std::uint16_t forward, std::uint16_t reverse)
{
    std::string text = Printf("ЗИМРА Заводской номер :\t%5u\r\n", unsigned(serial));
    switch (kind) {
    case sim::ArchiveKind::Hourly:
        text += "Часовой архив\r\nВремя\tОбъем+,м3\tОбъем-,м3\tВремя работы\tКод НС\tUару\tЧисло сбоев\tДавление\r\n";
        break;
    case sim::ArchiveKind::Daily:
        text += "Суточный архив\r\nВремя\tОбъем+,м3\tОбъем-,м3\tВремя работы\tКод НС\tUару\r\n";
        break;
    case sim::ArchiveKind::Monthly:
        text += "Месячный архив\r\nВремя\tОбъем+,м3\tОбъем-,м3\tВремя работы\tКод НС\r\n";
        break;
    }
    for (int i = first; i + 1 < first + n; ++i) {
        const auto a = sim::ArchiveEntry::decode(records.at(static_cast<std::size_t>(i)));
        const auto b = sim::ArchiveEntry::decode(records.at(static_cast<std::size_t>(i + 1)));
        EXPECT_TRUE(PrintsPlainly(a, b)) << "record " << i + 1;
        if (kind == sim::ArchiveKind::Hourly)
            text += Printf("%02d-%02dч %02d.%02d.20%02d\t", a.hour, b.hour, b.day, b.month, b.yearOfCentury);
        else if (kind == sim::ArchiveKind::Daily)
            text += Printf("%02d.%02d.20%02d\t", a.day, a.month, a.yearOfCentury);
        else
            text += Printf("%02d.20%02d\t", a.month, a.yearOfCentury);
        text += VolumeColumn(b.forwardTotal - a.forwardTotal, forward);
        text += VolumeColumn(b.reverseTotal - a.reverseTotal, reverse);
        const int t = b.workTimeSeconds - a.workTimeSeconds;
        text += Printf("%5d.%02dч\t0x%02X", t / 3600, t % 3600 / 36, unsigned(b.faultCode));
        if (kind == sim::ArchiveKind::Hourly)
            text += Printf(
                "\t%4.2f\t%5d\t%5.2f\r\n", b.agcVoltageHundredths / 100.0, int(b.failureCount), double(b.pressure));
        else if (kind == sim::ArchiveKind::Daily)
            text += Printf("\t%4.2f\r\n", b.agcVoltageHundredths / 100.0);
        else
            text += "\r\n";
    }
    return ToCp1251(QString::fromStdString(text));
}

} // namespace simreport
