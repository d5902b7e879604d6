// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/MeterPeriod.h"

ExportRequest PeriodExportRequest(const MeterPeriod& period, ExportFormat format)
{
    ExportRequest request;
    request.meters = QStringList { QString::number(period.serialNumber) };
    request.kind = period.kind;
    request.from = PeriodBound { .date = period.from, .time = std::nullopt, .offsetSeconds = std::nullopt };
    request.to = PeriodBound { .date = period.to, .time = std::nullopt, .offsetSeconds = std::nullopt };
    request.format = format;
    return request;
}

StoreResult<std::vector<StoredArchiveRecord>> PeriodRecords(MeterStore& store, const MeterPeriod& period)
{
    using Result = StoreResult<std::vector<StoredArchiveRecord>>;
    const QString serial = QString::number(period.serialNumber);
    const auto meter = store.findMeter(serial);
    if (!meter.ok()) return Result::failed(meter.error);
    // A name that is all digits may be found for a meter of another serial number: only this one will do.
    if (!meter.value->has_value() || (*meter.value)->serialNumber != period.serialNumber) {
        StoreError unknown;
        unknown.problem = StoreProblem::UnknownMeter;
        unknown.store = store.location().displayName();
        unknown.detail = serial;
        return Result::failed(unknown);
    }
    // The bounds as the export takes them, in the meter's own zone.
    const ExportRequest request = PeriodExportRequest(period, ExportFormat::Report);
    const QTimeZone& zone = (*meter.value)->zone;
    return store.periodRecords(
        (*meter.value)->id, period.kind, LocalBound(*request.from, zone, false), LocalBound(*request.to, zone, true));
}
