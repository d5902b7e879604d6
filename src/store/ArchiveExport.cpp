#include "store/ArchiveExport.h"

#include "archive/ArchiveNumberText.h"

#include <QStringList>

#include <vector>

namespace {

// The report's number columns are padded to their printf widths; a CSV field holds the number alone.
QString Field(const std::string& reportColumn)
{
    return QString::fromStdString(reportColumn).trimmed();
}

QString CsvField(const QString& text)
{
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
    return row.join(u',') + QStringLiteral("\r\n");
}

QStringList HeaderRow(ArchiveKind kind)
{
    QStringList header { QStringLiteral("Заводской номер"), QStringLiteral("Начало"), QStringLiteral("Конец"),
        QStringLiteral("Объем+,м3"), QStringLiteral("Объем-,м3"), QStringLiteral("Время работы,с"),
        QStringLiteral("Код НС") };
    if (kind != ArchiveKind::Monthly) header << QStringLiteral("Uару");
    if (kind == ArchiveKind::Hourly) header << QStringLiteral("Число сбоев") << QStringLiteral("Давление");
    return header;
}

QStringList PairRow(ArchiveKind kind, const ArchiveReportSettings& settings, const StoredArchiveRecord& earlier,
    const StoredArchiveRecord& later)
{
    const ArchiveRecord& from = earlier.record;
    const ArchiveRecord& to = later.record;
    QStringList row { QString::number(settings.serialNumber), earlier.time.isoText(), later.time.isoText(),
        Field(TotalDifferenceText(
            TotalDifference(to.ForwardTotal, from.ForwardTotal), TotalDecimals(settings.forwardDecimals))),
        Field(TotalDifferenceText(
            TotalDifference(to.ReverseTotal, from.ReverseTotal), TotalDecimals(settings.reverseDecimals))),
        QString::number(WorkTimeDifference(to.WorkTime, from.WorkTime)),
        QString::asprintf("0x%02X", static_cast<unsigned>(to.FaultCode)) };
    if (kind != ArchiveKind::Monthly) row << Field(HundredthsText(to.AgcVoltage));
    if (kind == ArchiveKind::Hourly) row << QString::number(to.FailureCount) << Field(PressureText(to.Pressure));
    return row;
}

} // namespace

ArchiveReportSettings ExportReportSettings(std::uint16_t serialNumber, std::span<const StoredArchiveRecord> records)
{
    ArchiveReportSettings settings;
    settings.serialNumber = serialNumber;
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
    for (const StoredArchiveRecord& stored : records)
        run.push_back(stored.record);
    return FormatArchiveReport(kind, ExportReportSettings(serialNumber, records), run);
}

QByteArray ArchiveExportCsv(ArchiveKind kind, std::uint16_t serialNumber, std::span<const StoredArchiveRecord> records)
{
    const ArchiveReportSettings settings = ExportReportSettings(serialNumber, records);
    QString text = CsvRow(HeaderRow(kind));
    for (std::size_t i = 0; i + 1 < records.size(); ++i)
        text += CsvRow(PairRow(kind, settings, records[i], records[i + 1]));
    return text.toUtf8();
}

StoreResult<QByteArray> ExportArchive(MeterStore& store, const ExportRequest& request)
{
    using Result = StoreResult<QByteArray>;
    const auto meter = store.findMeter(request.meter);
    if (!meter.ok()) return Result::failed(meter.error);
    if (!meter.value->has_value()) {
        StoreError unknown;
        unknown.problem = StoreProblem::UnknownMeter;
        unknown.store = store.location().displayName();
        unknown.detail = request.meter;
        return Result::failed(unknown);
    }
    const MeterInfo& found = **meter.value;
    const auto records = store.records(found.id, request.kind, request.dates);
    if (!records.ok()) return Result::failed(records.error);
    if (request.format == ExportFormat::Csv)
        return { ArchiveExportCsv(request.kind, found.serialNumber, *records.value), {} };
    return { ArchiveExportReport(request.kind, found.serialNumber, *records.value), {} };
}
