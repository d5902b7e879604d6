// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/DeviceTime.h"
#include "store/ArchiveRecordTime.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QVariant>

// Times as the store keeps and gives them: instants, written as ISO 8601 with
// their offset from UTC. The instrument's clock keeps the local time of its
// meter's zone; its fields name an instant only together with that zone.
namespace StoreTimes {

// The zone of this IANA name ("Europe/Moscow", "UTC"); invalid for any other text.
QTimeZone ZoneNamed(const QString& name);
// The zone's IANA name as the store keeps it.
QString ZoneName(const QTimeZone& zone);
// The zone of the computer, as the clock of a meter without a zone of its own is taken to keep.
QTimeZone ComputerZone();

// "2024-03-05T14:00:00+03:00": the time in its own zone, with that zone's offset then.
QString OffsetText(const QDateTime& time);

// The instant of a local time in `zone`; invalid when the fields make no date and time.
QDateTime LocalInstant(const QDate& date, const QTime& time, const QTimeZone& zone);
QDateTime DeviceInstant(const DeviceTime& time, const QTimeZone& zone);
// The instant an archive record's time names: the start of its hour, day or month.
QDateTime RecordStart(const ArchiveRecordTime& time, const QTimeZone& zone);
// The local date of a record: its day, or the first day of its month.
QDate RecordDate(const ArchiveRecordTime& time);

// An instant as a column gives it back: PostgreSQL's timestamptz, or SQLite's text.
QDateTime InstantFromColumn(const QVariant& value);

} // namespace StoreTimes
