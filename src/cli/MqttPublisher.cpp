// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/MqttPublisher.h"

#include "cli/JsonLines.h"
#include "cli/MqttClient.h"
#include "cli/SummaryTable.h"
#include "text/JsonText.h"

#include <QDateTime>
#include <QJsonObject>

// Only references are kept: the client, the meter list and `next` must outlive the publisher.
MqttPublisher::MqttPublisher(
    MqttClient& client, QString prefix, const std::vector<MeterTarget>& meters, RunObserver& next)
    : client_(client)
    , prefix_(std::move(prefix))
    , meters_(meters)
    , next_(next)
{
}

ReadingProgress& MqttPublisher::meterStarted(const MeterTarget& meter, std::size_t index)
{
    return next_.meterStarted(meter, index);
}

namespace {

// The serial number among a reading's values: only the current data carries it.
std::optional<int> SerialAmongValues(const ReadingFields& values)
{
    // Only the first serial_number field holding a number counts.
    for (const ReadingField& field : values) {
        if (field.key == QLatin1String("serial_number") && field.value.isDouble()) return field.value.toInt();
    }
    return std::nullopt;
}

} // namespace

std::optional<int> OutcomeSerialNumber(const MeterOutcome& outcome)
{
    // A serial number read from the meter's values wins over the one from its identification.
    if (const std::optional<int> serial = SerialAmongValues(outcome.values)) return serial;
    return outcome.serialNumber;
}

void MqttPublisher::meterEnded(const MeterSummary& row, std::size_t index)
{
    // Without a serial nothing is published, but `next` is still told.
    const std::optional<int> serial = OutcomeSerialNumber(row.outcome);
    if (serial) {
        // For example prefix "mirat" and serial 12345 give the topic base "mirat/12345/".
        const QString topic = QStringLiteral("%1/%2/").arg(prefix_).arg(*serial);
        // An index beyond the meter list falls back to a default zone and no tags.
        const QTimeZone zone = index < meters_.size() ? meters_[index].zone : QTimeZone();
        const MeterTags tags = index < meters_.size() ? meters_[index].tags : MeterTags();
        // The reading's values: the same object as the meter's --json line.
        if (row.outcome.result == MeterResult::Read && SerialAmongValues(row.outcome.values))
            client_.publish(topic + QStringLiteral("current"), JsonText(MeterJson(row, zone, tags)).toUtf8(), false);
        for (const QJsonValue& record : row.outcome.archiveRecords) {
            QJsonObject object = record.toObject();
            object.insert(QStringLiteral("meter"), row.name);
            object.insert(QStringLiteral("position"), row.position);
            // The archive kind in the topic comes from the record's own "archive" field.
            const QString kind = object.value(QStringLiteral("archive")).toString();
            client_.publish(topic + QStringLiteral("archive/") + kind, JsonText(object).toUtf8(), false);
        }
        const QJsonObject state {
            { QStringLiteral("type"), QStringLiteral("state") },
            { QStringLiteral("meter"), row.name },
            { QStringLiteral("serial_number"), *serial },
            { QStringLiteral("result"), MeterResultKey(row.outcome.result) },
            { QStringLiteral("result_text"), MeterResultText(row.outcome.result) },
            { QStringLiteral("message"), row.outcome.message },
            { QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODate) },
        };
        // Retained, so a subscriber that joins later still gets the last result; its time is when
        // it was published, in UTC.
        client_.publish(topic + QStringLiteral("state"), JsonText(state).toUtf8(), true);
    }
    // `next` runs after publishing, since the outcome's values are dropped once meterEnded
    // returns.
    next_.meterEnded(row, index);
}
