// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/MeterStore.h"

#include "store/SqlValues.h"
#include "store/StoreConnection.h"
#include "store/StoreTimes.h"

#include <QSqlQuery>

#include <algorithm>
#include <map>

namespace {

// The newest successful run of each meter, and its newest stored current data
// (a reading made before runs were kept has no run): a look into an index a meter.
const QString kLastRuns = QStringLiteral("SELECT m.id, (SELECT MAX(r.ended_at) FROM reading_runs r"
                                         " WHERE r.meter_id = m.id AND r.outcome = 'read') FROM meters m");
// Both last-run and last-current results go through FromUtcText, and watchedMeters keeps the later
// of the two for each meter.
const QString kLastCurrent = QStringLiteral(
    "SELECT m.id, (SELECT MAX(c.read_at) FROM current_readings c WHERE c.meter_id = m.id) FROM meters m");
// Each archive's count, first and newest record, counted in the records'
// keys, then the instant the newest began, found by its key.
const QString kArchiveSpans = QStringLiteral(
    "SELECT g.meter_id, g.kind, g.stored, g.first, g.newest,"
    " (SELECT a.record_start FROM archive_records a WHERE a.meter_id = g.meter_id AND a.kind = g.kind"
    " AND a.record_time = g.newest)"
    " FROM (SELECT meter_id, kind, COUNT(*) AS stored, MIN(record_time) AS first, MAX(record_time) AS newest"
    " FROM archive_records GROUP BY meter_id, kind) g");
// How each meter's newest run that said so reached it.
const QString kLastLinks = QStringLiteral("SELECT m.id, (SELECT r.link FROM reading_runs r"
                                          " WHERE r.meter_id = m.id AND r.link IS NOT NULL ORDER BY r.id DESC LIMIT 1)"
                                          " FROM meters m");
// Names of a --targets file that no run ever bound to an instrument: never read.
const QString kNeverBound = QStringLiteral("SELECT target_name FROM reading_runs WHERE target_name IS NOT NULL"
                                           " GROUP BY target_name HAVING COUNT(meter_id) = 0 ORDER BY target_name");

// Builds a count of whole hours since the epoch by treating the record's fields as UTC, so zone
// shifts never create or drop an hour. A day of 0 is clamped to 1. For example, 2024-03-05 23:00
// to 2024-03-06 01:00 is 2 steps.
long long HourIndex(const ArchiveRecordTime& time)
{
    // Hours of the clock's own calendar: the instrument counts them without zones.
    return QDateTime(QDate(time.year, time.month, std::max(time.day, 1)), QTime(time.hour, 0), QTimeZone::utc())
               .toSecsSinceEpoch()
        / 3600;
}

} // namespace

// The number of records an archive holds from first to newest, both included, stepping in first's
// kind. Monthly 2023-11 to 2024-02 gives (2024·12+2) − (2023·12+11) = 3 steps, so 4 records. A
// newest earlier than first still gives 1.
long long ExpectedRecords(const ArchiveRecordTime& first, const ArchiveRecordTime& newest)
{
    long long steps = 0;
    switch (first.kind) {
    case ArchiveKind::Hourly:
        steps = HourIndex(newest) - HourIndex(first);
        break;
    case ArchiveKind::Daily:
        steps = QDate(first.year, first.month, std::max(first.day, 1))
                    .daysTo(QDate(newest.year, newest.month, std::max(newest.day, 1)));
        break;
    case ArchiveKind::Monthly:
        steps = (newest.year * 12LL + newest.month) - (first.year * 12LL + first.month);
        break;
    }
    return std::max(0LL, steps) + 1;
}

// Starts from meters() and keeps byId, which maps each meter id to its index in watched. It then
// runs the watch queries one after another through one shared query pointer, finishing each before
// the next. The archive scan reads every archive record, so it runs only when countArchives is
// set.
StoreResult<std::vector<WatchedMeter>> MeterStore::watchedMeters(bool countArchives)
{
    using Result = StoreResult<std::vector<WatchedMeter>>;
    auto known = meters();
    if (!known.ok()) return Result::failed(known.error);
    std::vector<WatchedMeter> watched;
    std::map<qint64, std::size_t> byId;
    for (const MeterInfo& meter : *known.value) {
        byId[meter.id.value] = watched.size();
        watched.push_back({ meter.id, meter.serialNumber, meter.name, std::nullopt, {}, {}, meter.tags });
    }

    QSqlQuery* query = nullptr;
    // lastSuccess ends up as the later of two times: the end of the newest run with outcome
    // 'read', and the newest stored current reading.
    for (const QString& text : { kLastRuns, kLastCurrent }) {
        if (StoreError error = connection_->run(text, {}, query); Failed(error)) return Result::failed(error);
        while (query->next()) {
            const auto found = byId.find(query->value(0).toLongLong());
            const QDateTime at = SqlValues::FromUtcText(query->value(1));
            // Rows for meters absent from meters(), and rows whose time is NULL or doesn't parse,
            // leave lastSuccess unchanged.
            if (found == byId.end() || !at.isValid()) continue;
            std::optional<QDateTime>& last = watched[found->second].lastSuccess;
            if (!last || *last < at) last = at;
        }
        query->finish();
    }

    if (StoreError error = connection_->run(kLastLinks, {}, query); Failed(error)) return Result::failed(error);
    while (query->next()) {
        const auto found = byId.find(query->value(0).toLongLong());
        // A meter whose runs never recorded a link gets an empty string, since the NULL column
        // converts to an empty QString.
        if (found != byId.end()) watched[found->second].link = query->value(1).toString();
    }
    query->finish();

    if (countArchives) {
        if (StoreError error = connection_->run(kArchiveSpans, {}, query); Failed(error)) return Result::failed(error);
        while (query->next()) {
            const auto found = byId.find(query->value(0).toLongLong());
            const auto kind = ArchiveKindFromName(query->value(1).toString());
            // Rows whose kind name is unknown, or whose first or newest key doesn't parse, add no
            // span.
            if (found == byId.end() || !kind) continue;
            const auto first = ArchiveTimeFromIsoText(*kind, query->value(3).toString());
            const auto newest = ArchiveTimeFromIsoText(*kind, query->value(4).toString());
            if (!first || !newest) continue;
            WatchedMeter& meter = watched[found->second];
            ArchiveSpan span { *kind, query->value(2).toLongLong(), *first, *newest, {}, 0 };
            // missing is the expected count minus the stored count, floored at 0. An hourly
            // archive from 10:00 to 15:00 expects 6; with 4 stored, 2 are missing.
            span.missing = std::max(0LL, ExpectedRecords(*first, *newest) - span.stored);
            const QDateTime start = StoreTimes::InstantFromColumn(query->value(5));
            // The stored record_start is used when present. Otherwise the start is computed from
            // the newest key in the meter's zone.
            span.newestStart = start.isValid() ? start.toUTC() : StoreTimes::RecordStart(*newest, zoneOf(*meter.id));
            meter.archives.push_back(span);
        }
        query->finish();
    }
    // The rows come back in no set order, so each meter's spans are sorted by the ArchiveKind enum
    // order.
    for (WatchedMeter& meter : watched)
        std::sort(meter.archives.begin(), meter.archives.end(),
            [](const ArchiveSpan& a, const ArchiveSpan& b) { return a.kind < b.kind; });

    if (StoreError error = connection_->run(kNeverBound, {}, query); Failed(error)) return Result::failed(error);
    while (query->next()) {
        const QString name = query->value(0).toString();
        const bool named = std::any_of(
            watched.begin(), watched.end(), [&name](const WatchedMeter& meter) { return meter.name == name; });
        // A target name from the run history that no meter bears is added with only its name; it
        // has no id, serial number, last success, link or archives.
        if (!named) watched.push_back({ std::nullopt, std::nullopt, name, std::nullopt, {}, {}, {} });
    }
    query->finish();
    return { std::move(watched), {} };
}
