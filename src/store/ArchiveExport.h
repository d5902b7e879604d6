// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveKind.h"
#include "archive/ArchiveReportFormat.h"
#include "store/MeterStore.h"
#include "store/StoreValues.h"

#include <QByteArray>
#include <QDate>
#include <QStringList>
#include <QTime>

#include <cstdint>
#include <optional>
#include <span>

// Stored records given back as the window's report, as CSV or as JSON Lines.
// Each takes a meter's records oldest first and gives one line per pair of
// consecutive records: the interval between them, with the later record's
// values and the differences of the counters between the two.

// The serial number and the decimals of the newest record: the reading that
// stored it knew the meter's present decimals.
ArchiveReportSettings ExportReportSettings(std::uint16_t serialNumber, std::span<const StoredArchiveRecord> records);

// The report the window writes for these records, byte for byte (Windows-1251, CR LF).
QByteArray ArchiveExportReport(
    ArchiveKind kind, std::uint16_t serialNumber, std::span<const StoredArchiveRecord> records);

// RFC 4180 CSV in UTF-8 without a byte-order mark, CR LF after every row. The
// header row names the columns: the meter's name and serial number, the
// interval's start and end (ISO 8601 with the offset of the meter's zone),
// forward and reverse volume in m3 and operating time in seconds over it, then
// the later record's fault code, and as the report has them for the kind its
// AGC voltage, failure count and pressure. Numbers use "." whatever the locale.
QByteArray ArchiveExportCsvHeader(ArchiveKind kind);
QByteArray ArchiveExportCsvRows(ArchiveKind kind, const MeterInfo& meter, std::span<const StoredArchiveRecord> records);
inline QByteArray ArchiveExportCsv(
    ArchiveKind kind, const MeterInfo& meter, std::span<const StoredArchiveRecord> records)
{
    return ArchiveExportCsvHeader(kind) + ArchiveExportCsvRows(kind, meter, records);
}

// JSON Lines, one object an interval, the same intervals as the CSV rows:
//   {"type":"interval","meter","serial_number","archive","start","end",
//    "forward_m3","reverse_m3","work_time_s","fault_code", and for the kinds
//    that have them "agc_voltage_v","failure_count","pressure_kgf_cm2"}
QByteArray ArchiveExportJsonLines(
    ArchiveKind kind, const MeterInfo& meter, std::span<const StoredArchiveRecord> records);

enum class ExportFormat { Report, Csv, Json };

// One end of an exported period: a date, a date and time of the meter's own
// clock, or an instant (a date and time with its offset from UTC).
struct PeriodBound {
    QDate date;
    std::optional<QTime> time; // none: the date alone
    std::optional<int> offsetSeconds; // with the time: an instant, seen in each meter's zone

    bool operator==(const PeriodBound&) const = default;
};

struct ExportRequest {
    QStringList meters; // serial numbers or names, as MeterStore::findMeter takes them; empty: every meter
    ArchiveKind kind = ArchiveKind::Hourly;
    // The period: from the start of `from` (a date: its first moment) to the
    // end of `to` (a date: the whole of it; a time: that moment, not itself in
    // the period). An interval belongs to the period its start lies in.
    std::optional<PeriodBound> from;
    std::optional<PeriodBound> to;
    ExportFormat format = ExportFormat::Report;
};

// A bound as a local time of a meter in `zone` (returned as a UTC QDateTime so
// that no zone shifts its fields): the first moment it stands for, or for the
// end of a period given by a date, the first moment after that date.
QDateTime LocalBound(const PeriodBound& bound, const QTimeZone& zone, bool periodEnd);

// The export of `mirat-read export`: the meters' records of the period in the
// format asked for, meter after meter (the report: the first meter's only);
// UnknownMeter when the store has no meter of a name or number asked for.
StoreResult<QByteArray> ExportArchive(MeterStore& store, const ExportRequest& request);
