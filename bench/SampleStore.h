// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>

// A store as a fleet's readings leave it, for the benchmarks and the
// pictures: `meters` meters ("Узел 001", serial numbers from 1000), each with
// a successful archive reading, `hours` hourly records up to the hour before
// `now` and the daily and monthly records of those days, tagged by site. A
// ninth of the meters were last read six hours ago (late), a seventh have a
// twelve-hour gap in their hourly archive.
struct SampleStoreShape {
    int meters = 500;
    int hours = 10000;
    QDateTime now = QDateTime::currentDateTime();
};

// Writes the store at `path` (a new file: an earlier one is replaced), put in
// place only when whole; the reason when it could not.
QString WriteSampleStore(const QString& path, const SampleStoreShape& shape);
