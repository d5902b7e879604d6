// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/ArchiveKind.h"
#include "archive/ArchiveRecord.h"

#include <QDate>
#include <QString>

#include <compare>
#include <optional>

// The time that places an archive record: an hourly record by its hour, a
// daily one by its day, a monthly one by its month. The fields a kind does not
// use are 0 and take no part in the identity.
struct ArchiveRecordTime {
    ArchiveKind kind = ArchiveKind::Hourly;
    int year = 2000; // the record's year within the century plus 2000
    int month = 1;
    int day = 0; // hourly and daily
    int hour = 0; // hourly only

    // ISO 8601 at the kind's precision, sorting as the times do:
    // "2024-03-05T14:00", "2024-03-05", "2024-03".
    QString isoText() const;

    auto operator<=>(const ArchiveRecordTime&) const = default;
};

// The record's time, or nothing when its fields cannot be a time of its kind:
// a year byte above 99, month 0 or 13, a day the month does not have, hour 24.
std::optional<ArchiveRecordTime> ArchiveTimeOf(ArchiveKind kind, const ArchiveRecord& record);

// The time of isoText() read back; nothing for any other text.
std::optional<ArchiveRecordTime> ArchiveTimeFromIsoText(ArchiveKind kind, const QString& text);

// The time fields as they came, whatever they hold, in the order of ISO 8601:
// "20YY-MM-DDTHH" with each field in decimal; for the operator's texts.
QString RawRecordTimeText(const ArchiveRecord& record);

// The first time of `kind` at or after the start of `date`, as ISO text: the
// bounds of a range of dates in the kind's own terms.
QString FirstTimeTextFrom(ArchiveKind kind, const QDate& date);

// The first time of `kind` at or after this local date and time, as ISO text:
// the bound of a period that starts or ends within an hour, day or month.
QString FirstTimeTextAt(ArchiveKind kind, const QDate& date, const QTime& time);

// "hourly", "daily", "monthly": the kind as the store and its users name it.
QString ArchiveKindName(ArchiveKind kind);
std::optional<ArchiveKind> ArchiveKindFromName(const QString& name);
