// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/JsonLines.h"

#include "cli/MeterResultTable.h"
#include "cli/ReadingOutput.h"
#include "cli/SummaryTable.h"

#include "store/StoreTimes.h"
#include "text/JsonText.h"

#include <QJsonArray>

#include <cmath>

namespace {

// The computer's local time with its offset from UTC, to the millisecond.
QString IsoTime(const QDateTime& time)
{
    // Converting to a fixed offset equal to the time's own offset makes the ISO text end in that
    // offset, such as +03:00, rather than leave the zone unstated.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

// The instrument's clock as an instant: its local time with the offset of its meter's zone.
void AddDeviceInstant(QJsonObject& values, const QTimeZone& zone)
{
    // Taken apart by hand: Qt's parser of a date and time consults the computer's zone files each time.
    const QString local = values.value(QStringLiteral("device_time_local")).toString();
    // Only the exact 19-character "date T time" shape is taken; anything else leaves `values`
    // without device_time.
    if (local.size() != 19 || local[10] != u'T') return;
    const auto number
        = [&local](qsizetype from, qsizetype length) { return QStringView(local).mid(from, length).toInt(); };
    const QDate date(number(0, 4), number(5, 2), number(8, 2));
    const QTime time(number(11, 2), number(14, 2), number(17, 2));
    // A month of 13 or an hour of 24 stops here, and no device_time is added.
    if (!date.isValid() || !time.isValid()) return;
    // An invalid zone, such as the default `{}` argument, falls back to the computer's zone.
    const QDateTime instant = StoreTimes::LocalInstant(date, time, zone.isValid() ? zone : StoreTimes::ComputerZone());
    values.insert(QStringLiteral("device_time"), StoreTimes::OffsetText(instant));
}

} // namespace

// ReadingJson gives the values object; AddDeviceInstant adds "device_time" beside
// "device_time_local" when that local text parses.
QJsonObject MeterJson(const MeterSummary& row, const QTimeZone& zone, const MeterTags& tags)
{
    QJsonObject tagObject;
    // An empty `tags` gives {} rather than leaving the key out, so every meter line has "tags".
    for (const auto& [key, value] : tags)
        tagObject.insert(key, value);
    QJsonObject values = ReadingJson(row.outcome.values);
    AddDeviceInstant(values, zone);
    QJsonObject object {
        { QStringLiteral("type"), QStringLiteral("meter") },
        { QStringLiteral("meter"), row.name },
        { QStringLiteral("position"), row.position },
        { QStringLiteral("result"), MeterResultKey(row.outcome.result) },
        { QStringLiteral("result_text"), MeterResultText(row.outcome.result) },
        { QStringLiteral("message"), row.outcome.message },
        { QStringLiteral("duration_ms"), qint64(std::llround(row.seconds * 1000.0)) },
        { QStringLiteral("records_read"), row.outcome.records },
        { QStringLiteral("attempts"), row.attempts },
        { QStringLiteral("files"), QJsonArray::fromStringList(row.outcome.files) },
        { QStringLiteral("values"), values },
        { QStringLiteral("tags"), tagObject },
    };
    // An invalid startedAt marks a meter that never began, and the key is then left out.
    if (row.startedAt.isValid()) object.insert(QStringLiteral("started_at"), IsoTime(row.startedAt));
    return object;
}

QString RecordJsonLines(const MeterSummary& row)
{
    QString lines;
    // Each archive record becomes a line of its own; a record that is not an object becomes {} and
    // still gets meter and position.
    for (const QJsonValue& record : row.outcome.archiveRecords) {
        QJsonObject object = record.toObject();
        // These replace any "meter" or "position" key the record already had.
        object.insert(QStringLiteral("meter"), row.name);
        object.insert(QStringLiteral("position"), row.position);
        lines += JsonLine(object);
    }
    return lines;
}

QJsonObject SummaryJson(const std::vector<MeterSummary>& rows, qint64 durationMs, int exitCode)
{
    int read = 0;
    int stopped = 0;
    int notStarted = 0;
    qint64 records = 0;
    for (const MeterSummary& row : rows) {
        records += row.outcome.records;
        // The result's row in the result table decides which count it goes to; Failed rows are not
        // counted here but found by subtraction below.
        switch (MeterResultRowOf(row.outcome.result).counted) {
        case SummaryCount::Read:
            ++read;
            break;
        case SummaryCount::Stopped:
            ++stopped;
            break;
        case SummaryCount::NotStarted:
            ++notStarted;
            break;
        case SummaryCount::Failed:
            break;
        }
    }
    // Every row lands in exactly one of the four counts: 5 rows with 3 read, 1 stopped and 0 not
    // started give failed = 1.
    const int failed = int(rows.size()) - read - stopped - notStarted;
    return QJsonObject {
        { QStringLiteral("type"), QStringLiteral("summary") },
        { QStringLiteral("meters"), int(rows.size()) },
        { QStringLiteral("read"), read },
        { QStringLiteral("failed"), failed },
        { QStringLiteral("stopped"), stopped },
        { QStringLiteral("not_started"), notStarted },
        { QStringLiteral("records_read"), records },
        { QStringLiteral("duration_ms"), durationMs },
        { QStringLiteral("exit_code"), exitCode },
    };
}

QString JsonLine(const QJsonObject& object)
{
    return JsonLineText(object);
}
