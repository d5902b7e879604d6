#pragma once

#include "archive/ArchiveKind.h"
#include "archive/ArchiveReportFormat.h"
#include "store/MeterStore.h"
#include "store/StoreValues.h"

#include <QByteArray>

#include <cstdint>
#include <span>

// Stored records given back as the window's report or as CSV. Both take the
// records oldest first and show one line per pair of consecutive records, the
// later record's values and the differences of the counters between the two.

// The serial number and the decimals of the newest record: the reading that
// stored it knew the meter's present decimals.
ArchiveReportSettings ExportReportSettings(std::uint16_t serialNumber, std::span<const StoredArchiveRecord> records);

// The report the window writes for these records, byte for byte (Windows-1251, CR LF).
QByteArray ArchiveExportReport(
    ArchiveKind kind, std::uint16_t serialNumber, std::span<const StoredArchiveRecord> records);

// RFC 4180 CSV in UTF-8 without a byte-order mark, CR LF after every row, a
// header row first. Columns: serial number, the earlier and the later record's
// times (ISO 8601 at the kind's precision), forward and reverse volume in m3
// and operating time in seconds between them, then the later record's fault
// code, and as the report has them for the kind its AGC voltage, failure count
// and pressure. Numbers use "." whatever the locale.
QByteArray ArchiveExportCsv(ArchiveKind kind, std::uint16_t serialNumber, std::span<const StoredArchiveRecord> records);

enum class ExportFormat { Report, Csv };

struct ExportRequest {
    QString meter; // serial number or name, as MeterStore::findMeter takes it
    ArchiveKind kind = ArchiveKind::Hourly;
    DateRange dates;
    ExportFormat format = ExportFormat::Report;
};

// The export of `mirat-read export`: the meter's stored records of the dates
// in the format asked for; UnknownMeter when the store has no such meter.
StoreResult<QByteArray> ExportArchive(MeterStore& store, const ExportRequest& request);
