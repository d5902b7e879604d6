// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ArchiveExport.h"

#include "archive/ArchiveNumberText.h"
#include "text/JsonText.h"

#include <QJsonObject>
#include <QSet>
#include <QStringList>

#include <vector>

namespace {

// The report's number columns are padded to their printf widths; a CSV field holds the number alone.
QString Field(const std::string& reportColumn)
{
    // trimmed() drops the padding at both ends, so a column of "   12.345" becomes "12.345".
    return QString::fromStdString(reportColumn).trimmed();
}

QString CsvField(const QString& text)
{
    // A field with no comma, quote, CR or LF is written as it is. Any other field is quoted, with
    // each inner quote doubled: a"b,c becomes "a""b,c".
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\r') && !text.contains(u'\n')) return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString CsvRow(const QStringList& fields)
{
    QStringList row;
    for (const QString& field : fields)
        row << CsvField(field);
    // Every row ends in CR LF, the last one too. So the header and the rows of any number of
    // meters can be joined by plain appending, as ExportArchive does.
    return row.join(u',') + QStringLiteral("\r\n");
}

QStringList HeaderRow(ArchiveKind kind)
{
    QStringList header { QStringLiteral("Прибор"), QStringLiteral("Заводской номер"), QStringLiteral("Начало"),
        QStringLiteral("Конец"), QStringLiteral("Объем+,м3"), QStringLiteral("Объем-,м3"),
        QStringLiteral("Время работы,с"), QStringLiteral("Код НС") };
    // The columns grow with the kind: 8 for Monthly, 9 for Daily (AGC voltage), 11 for Hourly
    // (failure count and pressure). PairRow adds its fields under the same two tests, which keeps
    // each value under its header.
    if (kind != ArchiveKind::Monthly) header << QStringLiteral("Uару");
    if (kind == ArchiveKind::Hourly) header << QStringLiteral("Число сбоев") << QStringLiteral("Давление");
    return header;
}

// The texts of one interval, as the report's columns give them.
struct IntervalTexts {
    QString forward;
    QString reverse;
    qint32 workSeconds = 0;
};

IntervalTexts Differences(const ArchiveReportSettings& settings, const ArchiveRecord& from, const ArchiveRecord& to)
{
    // Each difference is the later record's counter against the earlier one's. The volumes are
    // formatted at the settings' decimals and trimmed like the report's columns; the work time
    // stays a number.
    return { Field(TotalDifferenceText(
                 TotalDifference(to.ForwardTotal, from.ForwardTotal), TotalDecimals(settings.forwardDecimals))),
        Field(TotalDifferenceText(
            TotalDifference(to.ReverseTotal, from.ReverseTotal), TotalDecimals(settings.reverseDecimals))),
        WorkTimeDifference(to.WorkTime, from.WorkTime) };
}

QStringList PairRow(ArchiveKind kind, const ArchiveReportSettings& settings, const MeterInfo& meter,
    const StoredArchiveRecord& earlier, const StoredArchiveRecord& later)
{
    const ArchiveRecord& to = later.record;
    const IntervalTexts interval = Differences(settings, earlier.record, to);
    // The interval runs from the earlier record's start to the later one's start. The fault code
    // and the per-kind values come from the later record; the fault code is printed as two hex
    // digits, so 10 becomes "0x0A".
    QStringList row { meter.name, QString::number(settings.serialNumber), StoreTimes::OffsetText(earlier.start),
        StoreTimes::OffsetText(later.start), interval.forward, interval.reverse, QString::number(interval.workSeconds),
        QString::asprintf("0x%02X", static_cast<unsigned>(to.FaultCode)) };
    if (kind != ArchiveKind::Monthly) row << Field(HundredthsText(to.AgcVoltage));
    if (kind == ArchiveKind::Hourly) row << QString::number(to.FailureCount) << Field(PressureText(to.Pressure));
    return row;
}

QJsonObject PairJson(ArchiveKind kind, const ArchiveReportSettings& settings, const MeterInfo& meter,
    const StoredArchiveRecord& earlier, const StoredArchiveRecord& later)
{
    const ArchiveRecord& to = later.record;
    const IntervalTexts interval = Differences(settings, earlier.record, to);
    // These are the same values as the CSV row, but as JSON numbers. The volumes are parsed back
    // from their texts, so they carry the value rounded to the report's decimals. The fault code
    // is a plain integer here, not hex.
    QJsonObject object { { QStringLiteral("type"), QStringLiteral("interval") },
        { QStringLiteral("meter"), meter.name }, { QStringLiteral("serial_number"), int(settings.serialNumber) },
        { QStringLiteral("archive"), ArchiveKindName(kind) },
        { QStringLiteral("start"), StoreTimes::OffsetText(earlier.start) },
        { QStringLiteral("end"), StoreTimes::OffsetText(later.start) },
        { QStringLiteral("forward_m3"), interval.forward.toDouble() },
        { QStringLiteral("reverse_m3"), interval.reverse.toDouble() },
        { QStringLiteral("work_time_s"), interval.workSeconds }, { QStringLiteral("fault_code"), int(to.FaultCode) } };
    if (kind != ArchiveKind::Monthly)
        object.insert(QStringLiteral("agc_voltage_v"), Field(HundredthsText(to.AgcVoltage)).toDouble());
    if (kind == ArchiveKind::Hourly) {
        object.insert(QStringLiteral("failure_count"), int(to.FailureCount));
        object.insert(QStringLiteral("pressure_kgf_cm2"), JsonFloat(to.Pressure));
    }
    return object;
}

StoreError Unknown(MeterStore& store, const QString& asked)
{
    // The error names the store by its display name and gives the text exactly as it was asked.
    StoreError unknown;
    unknown.problem = StoreProblem::UnknownMeter;
    unknown.store = store.location().displayName();
    unknown.detail = asked;
    return unknown;
}

// The meters asked for, each once, in the order asked; every meter of the store when none is named.
StoreResult<std::vector<MeterInfo>> MetersOf(MeterStore& store, const QStringList& asked)
{
    using Result = StoreResult<std::vector<MeterInfo>>;
    // With no names asked, the store's own meter list is returned as meters() gives it.
    if (asked.isEmpty()) return store.meters();
    std::vector<MeterInfo> found;
    QSet<qint64> seen;
    for (const QString& name : asked) {
        const auto meter = store.findMeter(name);
        // A store failure, or any name that finds no meter, fails the whole list, and no partial
        // list is given back.
        if (!meter.ok()) return Result::failed(meter.error);
        if (!meter.value->has_value()) return Result::failed(Unknown(store, name));
        // The id is the key for duplicates: a serial number and a name that find the same meter
        // give it once, at the first place it was asked.
        if (!seen.contains((*meter.value)->id.value)) found.push_back(**meter.value);
        seen.insert((*meter.value)->id.value);
    }
    return { std::move(found), {} };
}

} // namespace

ArchiveReportSettings ExportReportSettings(std::uint16_t serialNumber, std::span<const StoredArchiveRecord> records)
{
    ArchiveReportSettings settings;
    settings.serialNumber = serialNumber;
    // The records are oldest first, so back() is the newest. With no records the settings keep
    // their default decimals.
    if (!records.empty()) {
        settings.forwardDecimals = static_cast<std::uint16_t>(records.back().forwardDecimals);
        settings.reverseDecimals = static_cast<std::uint16_t>(records.back().reverseDecimals);
    }
    return settings;
}

QByteArray ArchiveExportReport(
    ArchiveKind kind, std::uint16_t serialNumber, std::span<const StoredArchiveRecord> records)
{
    std::vector<ArchiveRecord> run;
    run.reserve(records.size());
    // FormatArchiveReport takes plain records, so the decoded record of each stored one is copied
    // out in the same order.
    for (const StoredArchiveRecord& stored : records)
        run.push_back(stored.record);
    return FormatArchiveReport(kind, ExportReportSettings(serialNumber, records), run);
}

QByteArray ArchiveExportCsvHeader(ArchiveKind kind)
{
    return CsvRow(HeaderRow(kind)).toUtf8();
}

QByteArray ArchiveExportCsvRows(ArchiveKind kind, const MeterInfo& meter, std::span<const StoredArchiveRecord> records)
{
    const ArchiveReportSettings settings = ExportReportSettings(meter.serialNumber, records);
    QString text;
    // Writing i + 1 < size keeps an empty span from underflowing. N records give N - 1 rows, so 3
    // records give the pairs (0,1) and (1,2), and one record gives none.
    for (std::size_t i = 0; i + 1 < records.size(); ++i)
        text += CsvRow(PairRow(kind, settings, meter, records[i], records[i + 1]));
    return text.toUtf8();
}

QByteArray ArchiveExportJsonLines(
    ArchiveKind kind, const MeterInfo& meter, std::span<const StoredArchiveRecord> records)
{
    const ArchiveReportSettings settings = ExportReportSettings(meter.serialNumber, records);
    QString text;
    // This pairs the records exactly as the CSV rows do, so both formats hold the same intervals.
    for (std::size_t i = 0; i + 1 < records.size(); ++i)
        text += JsonLineText(PairJson(kind, settings, meter, records[i], records[i + 1]));
    return text.toUtf8();
}

QDateTime LocalBound(const PeriodBound& bound, const QTimeZone& zone, bool periodEnd)
{
    // A date alone stands for its midnight. As the end of a period it stands for the next day's
    // midnight, so a `to` of day D takes all of D.
    if (!bound.time) return QDateTime(periodEnd ? bound.date.addDays(1) : bound.date, QTime(0, 0), QTimeZone::utc());
    // A time without an offset is already on the meter's clock and is kept as it is. As an end it
    // is that moment itself, with no day added.
    if (!bound.offsetSeconds) return QDateTime(bound.date, *bound.time, QTimeZone::utc());
    const QDateTime instant(bound.date, *bound.time, Qt::OffsetFromUTC, *bound.offsetSeconds);
    const QDateTime local = instant.toTimeZone(zone);
    // The instant is moved into the meter's zone, and its fields are then wrapped in UTC, so
    // comparing them with stored local times shifts nothing. For example, 12:00 at +03:00 in a
    // zone at +05:00 gives 14:00.
    return QDateTime(local.date(), local.time(), QTimeZone::utc());
}

StoreResult<QByteArray> ExportArchive(MeterStore& store, const ExportRequest& request)
{
    using Result = StoreResult<QByteArray>;
    const auto meters = MetersOf(store, request.meters);
    if (!meters.ok()) return Result::failed(meters.error);
    // The CSV header is written once, before any meter, and every meter's rows follow under it.
    QByteArray exported = request.format == ExportFormat::Csv ? ArchiveExportCsvHeader(request.kind) : QByteArray();
    for (const MeterInfo& meter : *meters.value) {
        std::optional<QDateTime> from;
        std::optional<QDateTime> until;
        // The bounds are taken again for each meter because each has its own zone: one instant
        // gives different local times in different zones.
        if (request.from) from = LocalBound(*request.from, meter.zone, false);
        if (request.to) until = LocalBound(*request.to, meter.zone, true);
        const auto records = store.periodRecords(meter.id, request.kind, from, until);
        if (!records.ok()) return Result::failed(records.error);
        switch (request.format) {
        case ExportFormat::Report:
            // The report ends the export at the first meter in the list.
            return { ArchiveExportReport(request.kind, meter.serialNumber, *records.value), {} };
        case ExportFormat::Csv:
            exported += ArchiveExportCsvRows(request.kind, meter, *records.value);
            break;
        case ExportFormat::Json:
            exported += ArchiveExportJsonLines(request.kind, meter, *records.value);
            break;
        }
    }
    // This is reached for a report only when the list of meters is empty, that is, a store with no
    // meters. It then gives the report of no records, with serial number 0.
    if (request.format == ExportFormat::Report) return { ArchiveExportReport(request.kind, 0, {}), {} };
    return { exported, {} };
}
