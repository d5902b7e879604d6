// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/MeterStore.h"

#include "store/SqlValues.h"
#include "store/StoreConnection.h"
#include "store/StoreTimes.h"

#include <QRegularExpression>
#include <QSqlQuery>

#include <map>

namespace {

// A meter's serial number identifies it: the archives belong to the
// instrument, while a --targets name is a label that may move to another
// instrument or be changed. So the name follows the meter as an attribute.
// The zone given last is the meter's: an operator who mends a targets line mends the meter.
const QString kRegisterMeter
    = QStringLiteral("INSERT INTO meters (serial_number, name, first_seen, last_seen, time_zone) VALUES (?, ?, ?, ?, ?)"
                     " ON CONFLICT (serial_number) DO UPDATE SET name = COALESCE(excluded.name, meters.name),"
                     " last_seen = excluded.last_seen, time_zone = excluded.time_zone RETURNING id");

// MeterFromRow reads these columns by index, and every query passed to ReadMeters selects them in
// this order.
const QString kMeterColumns = QStringLiteral("id, serial_number, name, first_seen, last_seen, time_zone");

// The tags given last are the meter's, as its name and zone are: the old ones go.
const QString kDropTags = QStringLiteral("DELETE FROM meter_tags WHERE meter_id = ?");
// Run once per tag after kDropTags, so the stored set becomes exactly the given map.
const QString kAddTag = QStringLiteral("INSERT INTO meter_tags (meter_id, tag_key, tag_value) VALUES (?, ?, ?)");
// Used when several meters were found; the rows are matched to meters in memory.
const QString kAllTags = QStringLiteral("SELECT meter_id, tag_key, tag_value FROM meter_tags");
// Used when exactly one meter was found, limiting the read to its rows.
const QString kTagsOfMeter = QStringLiteral("SELECT meter_id, tag_key, tag_value FROM meter_tags WHERE meter_id = ?");

// The serial is narrowed to the 16 bits registerMeter stores. A zone name that no longer resolves
// falls back to the computer's zone, the same fallback zoneOf uses.
MeterInfo MeterFromRow(const QSqlQuery& query)
{
    MeterInfo meter;
    meter.id = MeterId { query.value(0).toLongLong() };
    meter.serialNumber = static_cast<std::uint16_t>(query.value(1).toInt());
    meter.name = query.value(2).toString();
    meter.firstSeen = SqlValues::FromUtcText(query.value(3));
    meter.lastSeen = SqlValues::FromUtcText(query.value(4));
    meter.zone = StoreTimes::ZoneNamed(query.value(5).toString());
    if (!meter.zone.isValid()) meter.zone = StoreTimes::ComputerZone();
    return meter;
}

// The tags of the meters found, by one query: of every meter, or of the only one.
StoreError ReadTags(StoreConnection& connection, std::vector<MeterInfo>& meters)
{
    // With no meters there is nothing to attach, so no query is run.
    if (meters.empty()) return {};
    QSqlQuery* query = nullptr;
    const StoreError error = meters.size() == 1 ? connection.run(kTagsOfMeter, { meters.front().id.value }, query)
                                                : connection.run(kAllTags, {}, query);
    if (Failed(error)) return error;
    // Keyed by meter id; a later row with the same id and key overwrites the earlier value.
    std::map<qint64, MeterTags> tags;
    while (query->next())
        tags[query->value(0).toLongLong()][query->value(1).toString()] = query->value(2).toString();
    query->finish();
    // Meters without tag rows keep their default, empty tags.
    for (MeterInfo& meter : meters)
        if (const auto found = tags.find(meter.id.value); found != tags.end()) meter.tags = found->second;
    return {};
}

// The meters a query gives, all of them, with their tags.
StoreResult<std::vector<MeterInfo>> ReadMeters(
    StoreConnection& connection, const QString& text, std::initializer_list<QVariant> values)
{
    QSqlQuery* query = nullptr;
    if (StoreError error = connection.run(text, values, query); Failed(error))
        return StoreResult<std::vector<MeterInfo>>::failed(error);
    std::vector<MeterInfo> found;
    while (query->next())
        found.push_back(MeterFromRow(*query));
    query->finish();
    // Tags are read only after the meters query is finished, because ReadTags runs its own
    // statement on the same connection.
    if (StoreError error = ReadTags(connection, found); Failed(error))
        return StoreResult<std::vector<MeterInfo>>::failed(error);
    return { std::move(found), {} };
}

// Only one to five ASCII digits count as a serial, and the range check then rejects values past 16
// bits. For example, "70000" gives nullopt and "00042" gives 42.
std::optional<std::uint16_t> SerialNumberText(const QString& text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,5}$"));
    if (!digits.match(text).hasMatch()) return std::nullopt;
    const int value = text.toInt();
    if (value > 0xFFFF) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

} // namespace

// Inserts the meter or, for a known serial, updates last_seen and the zone, keeping the old name
// when the bound name is null. first_seen is set only on insert, and the id comes from RETURNING.
StoreResult<MeterId> MeterStore::registerMeter(std::uint16_t serialNumber, const QString& name, const QDateTime& seenAt,
    const QTimeZone& zone, const std::optional<MeterTags>& tags)
{
    const QVariant seen = SqlValues::UtcText(seenAt);
    // An invalid zone is stored as the computer's zone, so the stored name resolves to a zone on
    // this computer.
    const QTimeZone kept = zone.isValid() ? zone : StoreTimes::ComputerZone();
    MeterId id;
    const auto registerIt = [&]() -> StoreError {
        QSqlQuery* query = nullptr;
        if (StoreError error = connection_->run(
                kRegisterMeter, { serialNumber, SqlValues::Text(name), seen, seen, StoreTimes::ZoneName(kept) }, query);
            Failed(error))
            return error;
        const bool found = query->next();
        // An id of 0 stands for no returned row, and the check below turns that case into an
        // error.
        id = MeterId { found ? query->value(0).toLongLong() : 0 };
        query->finish();
        if (!found) return connection_->problem(StoreProblem::Failed, kRegisterMeter);
        // An absent optional leaves the stored tags untouched, while an empty map removes them
        // all.
        if (!tags) return {};
        if (StoreError error = connection_->run(kDropTags, { id.value }); Failed(error)) return error;
        for (const auto& [key, value] : *tags)
            if (StoreError error = connection_->run(kAddTag, { id.value, key, value }); Failed(error)) return error;
        return {};
    };
    // The meter and its tags change together or not at all.
    const StoreError error = tags ? connection_->inWriteTransaction(registerIt) : registerIt();
    if (Failed(error)) return StoreResult<MeterId>::failed(error);
    // The cache is updated only after success, so a failed registration never replaces the zone
    // zoneOf would return.
    zones_[id.value] = kept;
    return { id, {} };
}

// Answers from zones_ when it can. Otherwise it reads the stored zone name and caches the result,
// including the computer-zone fallback used when the query fails, the meter is unknown or the name
// does not resolve. A cached fallback stays until registerMeter replaces it.
QTimeZone MeterStore::zoneOf(MeterId meter)
{
    if (const auto known = zones_.find(meter.value); known != zones_.end()) return known->second;
    QSqlQuery* query = nullptr;
    QTimeZone zone;
    if (!Failed(
            connection_->run(QStringLiteral("SELECT time_zone FROM meters WHERE id = ?"), { meter.value }, query))) {
        if (query->next()) zone = StoreTimes::ZoneNamed(query->value(0).toString());
        query->finish();
    }
    if (!zone.isValid()) zone = StoreTimes::ComputerZone();
    zones_[meter.value] = zone;
    return zone;
}

StoreResult<std::optional<MeterInfo>> MeterStore::findMeter(const QString& serialOrName)
{
    using Result = StoreResult<std::optional<MeterInfo>>;
    // Text that is a valid serial is tried as a serial first. If no meter has that serial, the
    // same text is tried as a name, so a meter named "123" is still found when no serial 123
    // exists.
    if (const auto serial = SerialNumberText(serialOrName)) {
        auto bySerial = ReadMeters(*connection_,
            QStringLiteral("SELECT %1 FROM meters WHERE serial_number = ?").arg(kMeterColumns), { *serial });
        if (!bySerial.ok()) return Result::failed(bySerial.error);
        if (!bySerial.value->empty()) return { bySerial.value->front(), {} };
    }
    // Several meters may share a name: the one seen most recently wins, and a tie goes to the
    // higher id.
    auto byName = ReadMeters(*connection_,
        QStringLiteral("SELECT %1 FROM meters WHERE name = ? ORDER BY last_seen DESC, id DESC LIMIT 1")
            .arg(kMeterColumns),
        { serialOrName });
    if (!byName.ok()) return Result::failed(byName.error);
    if (byName.value->empty()) return { std::optional<MeterInfo>(), {} };
    return { byName.value->front(), {} };
}

// All meters in serial order, with their tags read by the all-tags query when more than one is
// found.
StoreResult<std::vector<MeterInfo>> MeterStore::meters()
{
    return ReadMeters(
        *connection_, QStringLiteral("SELECT %1 FROM meters ORDER BY serial_number").arg(kMeterColumns), {});
}
