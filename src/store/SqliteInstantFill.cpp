// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SqliteInstantFill.h"

#include "store/StoreTimes.h"

#include <QSqlQuery>

#include <vector>

namespace {

// One local time's instant text, keyed by kind and local text; the temporary table's primary key
// uses the same pair.
struct LocalInstant {
    QString kind; // the archive's kind, or "device" for a clock reading
    QString local;
    QString instant;
};

// Executes the text directly, without preparing or caching it, and reports a failure through the
// connection so the error is classified like any other.
StoreError Run(StoreConnection& connection, QSqlQuery& query, const QString& text)
{
    if (!query.exec(text)) return connection.errorFrom(query.lastError());
    return {};
}

// Reads each distinct kind and record time pair once and computes the record's start instant in
// the given zone. Pairs whose kind or time doesn't parse are skipped.
StoreError CollectArchiveTimes(StoreConnection& connection, const QTimeZone& zone, std::vector<LocalInstant>& found)
{
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    if (StoreError error
        = Run(connection, query, QStringLiteral("SELECT DISTINCT kind, record_time FROM archive_records"));
        Failed(error))
        return error;
    while (query.next()) {
        const QString kindName = query.value(0).toString();
        const QString local = query.value(1).toString();
        const auto kind = ArchiveKindFromName(kindName);
        const auto time = kind ? ArchiveTimeFromIsoText(*kind, local) : std::nullopt;
        if (time) found.push_back({ kindName, local, StoreTimes::OffsetText(StoreTimes::RecordStart(*time, zone)) });
    }
    return {};
}

// device_time is read as local wall time in the form yyyy-MM-ddTHH:mm:ss and turned into an
// instant in the zone. Text that doesn't match this form is skipped. The table name comes only
// from the fixed list in FillSqliteInstants.
StoreError CollectDeviceTimes(
    StoreConnection& connection, const char* table, const QTimeZone& zone, std::vector<LocalInstant>& found)
{
    QSqlQuery query(connection.database());
    query.setForwardOnly(true);
    if (StoreError error = Run(connection, query,
            QStringLiteral("SELECT DISTINCT device_time FROM %1 WHERE device_time IS NOT NULL")
                .arg(QLatin1String(table)));
        Failed(error))
        return error;
    while (query.next()) {
        const QString local = query.value(0).toString();
        const QDateTime wall = QDateTime::fromString(local, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
        if (!wall.isValid()) continue;
        const QDateTime instant = StoreTimes::LocalInstant(wall.date(), wall.time(), zone);
        found.push_back({ QStringLiteral("device"), local, StoreTimes::OffsetText(instant) });
    }
    return {};
}

} // namespace

// Every lookup is collected before any table is changed. The collected pairs are loaded into a
// temporary table, and then each table is rewritten by one UPDATE that takes its instant from
// there.
StoreError FillSqliteInstants(StoreConnection& connection, const QTimeZone& zone)
{
    std::vector<LocalInstant> pairs;
    if (StoreError error = CollectArchiveTimes(connection, zone, pairs); Failed(error)) return error;
    for (const char* table : { "current_readings", "clock_readings", "config_readings" })
        if (StoreError error = CollectDeviceTimes(connection, table, zone, pairs); Failed(error)) return error;

    QSqlQuery query(connection.database());
    if (StoreError error = Run(connection, query,
            QStringLiteral("CREATE TEMP TABLE local_instants (kind TEXT NOT NULL, local TEXT NOT NULL,"
                           " instant TEXT NOT NULL, PRIMARY KEY (kind, local))"));
        Failed(error))
        return error;
    // The device times of all three tables share the kind "device", so the same local text can
    // appear more than once; INSERT OR IGNORE keeps the first pair and skips the repeats. The
    // insert goes through connection.run, so its prepared statement is reused for each pair.
    for (const LocalInstant& pair : pairs)
        if (StoreError error = connection.run(
                QStringLiteral("INSERT OR IGNORE INTO local_instants (kind, local, instant) VALUES (?, ?, ?)"),
                { pair.kind, pair.local, pair.instant });
            Failed(error))
            return error;
    // A row with no matching pair gets NULL, which happens to any time that was skipped while
    // collecting.
    QStringList updates { QStringLiteral(
        "UPDATE archive_records SET record_start = (SELECT instant FROM local_instants AS l"
        " WHERE l.kind = archive_records.kind AND l.local = archive_records.record_time)") };
    // Each UPDATE matches on device_time while it still holds the local text, and replaces it with
    // the instant in the same statement.
    for (const char* table : { "current_readings", "clock_readings", "config_readings" })
        updates << QStringLiteral(
            "UPDATE %1 SET device_time = (SELECT instant FROM local_instants AS l"
            " WHERE l.kind = 'device' AND l.local = %1.device_time) WHERE device_time IS NOT NULL")
                       .arg(QLatin1String(table));
    // Dropping the temporary table frees its name on this connection for a later CREATE.
    updates << QStringLiteral("DROP TABLE local_instants");
    for (const QString& update : updates)
        if (StoreError error = Run(connection, query, update); Failed(error)) return error;
    return {};
}
