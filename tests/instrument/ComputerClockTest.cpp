// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/ComputerClock.h"

#include "QStringPrinter.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// One conversion: a UTC moment, the fixed offset the instrument runs at, and the record
// ClockRecordAt must give. name becomes the test name.
struct ClockCase {
    const char* name;
    const char* utc; // ISO 8601, UTC
    int zoneOffsetSeconds; // the instrument's local time is UTC plus this
    DeviceTime shown; // second, minute, hour, day, day of week (Sunday 0), month, year
};

class ClockRecordOfAMoment : public ::testing::TestWithParam<ClockCase> { };

TEST_P(ClockRecordOfAMoment, GivesTheLocalTimeWithTheInstrumentsDayOfWeek)
{
    const ClockCase& c = GetParam();
    // Qt::ISODateWithMs accepts optional milliseconds and the trailing Z. A malformed string gives
    // an invalid moment and stops the case.
    const QDateTime moment = QDateTime::fromString(QString::fromLatin1(c.utc), Qt::ISODateWithMs);
    ASSERT_TRUE(moment.isValid()) << c.utc;
    // A QTimeZone built from seconds is a fixed offset with no daylight saving. For example, 22:30
    // UTC plus 3 h is 01:30 on Monday 3 June, day of week 1.
    EXPECT_EQ(ClockRecordAt(moment, QTimeZone(c.zoneOffsetSeconds)), c.shown) << c.utc;
}

// DeviceTime fields: Second, Minute, Hour, Day, DayOfWeek, Month, Year.
INSTANTIATE_TEST_SUITE_P(ComputerClock, ClockRecordOfAMoment,
    ::testing::Values(ClockCase { "Wednesday", "2014-02-14T09:07:05Z", 0, { 5, 7, 9, 14, 5, 2, 2014 } },
        ClockCase { "SundayIsZero", "2024-06-02T12:00:00Z", 0, { 0, 0, 12, 2, 0, 6, 2024 } },
        ClockCase { "SaturdayIsSix", "2024-06-01T23:59:59Z", 0, { 59, 59, 23, 1, 6, 6, 2024 } },
        ClockCase { "MondayIsOne", "2024-06-03T00:00:00Z", 0, { 0, 0, 0, 3, 1, 6, 2024 } },
        ClockCase { "FractionOfASecondIsCut", "2024-06-03T10:20:30.999Z", 0, { 30, 20, 10, 3, 1, 6, 2024 } },
        ClockCase { "ZoneCarriesPastMidnight", "2024-06-02T22:30:00Z", 3 * 3600, { 0, 30, 1, 3, 1, 6, 2024 } },
        ClockCase { "ZoneCarriesIntoTheNewYear", "2023-12-31T21:00:00Z", 3 * 3600, { 0, 0, 0, 1, 1, 1, 2024 } },
        ClockCase { "LastSecondOfTheYear", "2023-12-31T23:59:59Z", 0, { 59, 59, 23, 31, 0, 12, 2023 } },
        ClockCase {
            "ZoneWestOfGreenwichGoesBackAYear", "2024-01-01T02:00:00Z", -5 * 3600, { 0, 0, 21, 31, 0, 12, 2023 } },
        ClockCase { "LeapDay", "2024-02-29T12:00:00Z", 0, { 0, 0, 12, 29, 4, 2, 2024 } }),
    [](const ::testing::TestParamInfo<ClockCase>& info) { return std::string(info.param.name); });

TEST(ComputerClock, TheComputersRecordIsItsLocalTimeNow)
{
    const QDateTime before = QDateTime::currentDateTime();
    const ClockData record = ComputerClockRecord();
    const QDateTime after = QDateTime::currentDateTime();
    // The record is read as the computer's local time with fractions already dropped. Whole epoch
    // seconds therefore bracket it between the two readings.
    const QDateTime shown(
        QDate(record.Year, record.Month, record.Day), QTime(record.Hour, record.Minute, record.Second));
    EXPECT_GE(shown.toSecsSinceEpoch(), before.toSecsSinceEpoch());
    EXPECT_LE(shown.toSecsSinceEpoch(), after.toSecsSinceEpoch());
    // Qt numbers Monday 1 to Sunday 7; % 7 maps Sunday to 0 and leaves the other days as they are.
    EXPECT_EQ(record.DayOfWeek, shown.date().dayOfWeek() % 7);
}

struct OffsetCase {
    const char* name;
    DeviceTime device;
    const char* computerUtc;
    // Instrument clock minus computer clock in seconds, or empty when the device fields do not
    // form a real date and time.
    std::optional<std::int64_t> seconds;
    const char* text;
};

class ClockOffset : public ::testing::TestWithParam<OffsetCase> { };

TEST_P(ClockOffset, IsTheInstrumentAheadOfTheComputer)
{
    const OffsetCase& c = GetParam();
    const QDateTime computer = QDateTime::fromString(QString::fromLatin1(c.computerUtc), Qt::ISODateWithMs);
    ASSERT_TRUE(computer.isValid());
    // Device fields are read as local time at UTC+3. Ahead: 15:00:12 is 12:00:12 UTC, 12 s past
    // the computer. Across the new year: 00:00:05 on 1 January is 21:00:05 UTC, 10 s past
    // 20:59:55. InStep shows the computer's .900 is ignored.
    const std::optional<std::int64_t> offset = ClockOffsetSeconds(c.device, computer, QTimeZone(3 * 3600));
    EXPECT_EQ(offset, c.seconds);
    // Positive offsets get a plus sign and zero gets none; an empty offset gives the unknown-time
    // text.
    EXPECT_EQ(ClockOffsetText(offset), QString::fromUtf8(c.text));
}

// The instrument keeps UTC+3; the computer's moment is given in UTC.
INSTANTIATE_TEST_SUITE_P(ComputerClock, ClockOffset,
    ::testing::Values(
        OffsetCase { "Ahead", { 12, 0, 15, 1, 6, 6, 2024 }, "2024-06-01T12:00:00Z", 12, "Расхождение: +12 с" },
        OffsetCase { "Behind", { 57, 59, 14, 1, 6, 6, 2024 }, "2024-06-01T12:00:00Z", -3, "Расхождение: -3 с" },
        OffsetCase { "InStep", { 0, 0, 15, 1, 6, 6, 2024 }, "2024-06-01T12:00:00.900Z", 0, "Расхождение: 0 с" },
        OffsetCase { "DayOfWeekIsIgnored", { 0, 0, 15, 1, 3, 6, 2024 }, "2024-06-01T12:00:00Z", 0, "Расхождение: 0 с" },
        OffsetCase { "AcrossTheNewYear", { 5, 0, 0, 1, 1, 1, 2024 }, "2023-12-31T20:59:55Z", 10, "Расхождение: +10 с" },
        OffsetCase { "StartUpDefaultsFarBehind", { 0, 0, 0, 1, 6, 1, 2000 }, "2000-01-01T00:00:00Z", -3 * 3600,
            "Расхождение: -10800 с" },
        OffsetCase { "MonthThirteen", { 0, 0, 12, 1, 0, 13, 2024 }, "2024-06-01T12:00:00Z", std::nullopt,
            "Расхождение: неизвестно (время прибора неверно)" },
        OffsetCase { "ThirtiethOfFebruary", { 0, 0, 12, 30, 0, 2, 2024 }, "2024-06-01T12:00:00Z", std::nullopt,
            "Расхождение: неизвестно (время прибора неверно)" },
        OffsetCase { "HourTwentyFour", { 0, 0, 24, 1, 0, 6, 2024 }, "2024-06-01T12:00:00Z", std::nullopt,
            "Расхождение: неизвестно (время прибора неверно)" },
        OffsetCase { "NegativeSecond", { -1, 0, 12, 1, 0, 6, 2024 }, "2024-06-01T12:00:00Z", std::nullopt,
            "Расхождение: неизвестно (время прибора неверно)" }),
    [](const ::testing::TestParamInfo<OffsetCase>& info) { return std::string(info.param.name); });

TEST(ComputerClock, TheComputersOwnRecordIsInStepWithIt)
{
    // The record is made before ClockOffsetFromComputer runs, so it can only match or lag. It lags
    // by one second when a second turns between the two calls.
    const std::optional<std::int64_t> offset = ClockOffsetFromComputer(ComputerClockRecord());
    ASSERT_TRUE(offset.has_value());
    EXPECT_LE(*offset, 0);
    EXPECT_GE(*offset, -1); // a second may turn between the two readings
}

} // namespace
