// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/ArchiveRecordsJson.h"

#include "instrument/NumberTexts.h"
#include "store/ArchiveRecordTime.h"
#include "store/StoreTimes.h"
#include "text/JsonText.h"

#include <QJsonObject>
#include <QString>

#include <cstdio>

namespace {

// Prints the instrument's fields as they are stored, with no zone. The year is taken as an offset
// from 2000: year 14, month 3, day 5, hour 7 gives "2014-03-05T07:00" for an hourly record.
QString RecordTime(ArchiveKind kind, const ArchiveRecord& r)
{
    const int year = 2000 + r.Year;
    char text[32];
    switch (kind) {
    case ArchiveKind::Hourly:
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:00", year, r.Month, r.Day, r.Hour);
        break;
    case ArchiveKind::Daily:
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, r.Month, r.Day);
        break;
    case ArchiveKind::Monthly:
        std::snprintf(text, sizeof text, "%04d-%02d", year, r.Month);
        break;
    }
    return QString::fromLatin1(text);
}

// The total as the reports print it, as a JSON number.
double Total(std::int64_t counter, std::uint16_t decimals)
{
    // The counter goes through the same TotalText the reports print and is parsed back. The JSON
    // number therefore has the decimal placement of the printed total.
    return TotalText(static_cast<std::uint64_t>(counter), decimals).toDouble();
}

} // namespace

QJsonArray ArchiveRecordsJson(ArchiveKind kind, std::span<const ArchiveRecord> records, std::uint16_t forwardDecimals,
    std::uint16_t reverseDecimals, const QTimeZone& zone)
{
    // An invalid zone falls back to the computer's zone, so every instant gets an offset.
    const QTimeZone meterZone = zone.isValid() ? zone : StoreTimes::ComputerZone();
    QJsonArray array;
    for (const ArchiveRecord& r : records) {
        // A record with impossible time fields has its fields as they came and no instant.
        const auto time = ArchiveTimeOf(kind, r);
        array.append(QJsonObject {
            { QStringLiteral("type"), QStringLiteral("record") },
            { QStringLiteral("archive"), ArchiveKindName(kind) },
            { QStringLiteral("time"),
                time ? QJsonValue(StoreTimes::OffsetText(StoreTimes::RecordStart(*time, meterZone))) : QJsonValue() },
            { QStringLiteral("device_time_local"), RecordTime(kind, r) },
            { QStringLiteral("forward_total_m3"), Total(r.ForwardTotal, forwardDecimals) },
            { QStringLiteral("reverse_total_m3"), Total(r.ReverseTotal, reverseDecimals) },
            { QStringLiteral("work_time_s"), r.WorkTime },
            { QStringLiteral("pressure_kgf_cm2"), JsonFloat(r.Pressure) },
            { QStringLiteral("agc_voltage_v"), r.AgcVoltage / 100.0 },
            { QStringLiteral("failure_count"), r.FailureCount },
            { QStringLiteral("fault_code"), r.FaultCode },
        });
    }
    return array;
}
