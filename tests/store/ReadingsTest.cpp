// SPDX-License-Identifier: GPL-3.0-or-later
#include "StoreTestSupport.h"
#include "store/StoreTimes.h"

#include <QTimeZone>

#include <limits>

using namespace storetest;

namespace {

// Writes one current-data reading, one clock reading and one configuration reading through the
// store and reads each column back with raw SQL, on both backends. ArchiveStoreTest supplies the
// store, meter and run. row turns chosen columns of the single row into text, converting the time
// columns to UTC instants so both backends yield identical strings; kept shows how a time column
// actually holds its value. The expected values cover boundary integers, an unsigned total too
// large for a signed column, a NaN, meter clock registers read in the meter's zone, and registers
// that form no valid time.
class ReadingsTest : public ArchiveStoreTest {
protected:
    // Each column of the one row of `table`, as text; a time as its instant in UTC, whatever its column type.
    QStringList row(const QString& table, const QString& columns)
    {
        QStringList values;
        for (const QString& column : columns.split(u',')) {
            // Each column is read by its own query; the tests keep one row per table so every
            // value belongs to the same reading.
            const QVariant value = rawValue(QStringLiteral("SELECT %1 FROM %2").arg(column.trimmed(), table));
            static const QStringList times { QStringLiteral("read_at"), QStringLiteral("device_time"),
                QStringLiteral("computer_time") };
            // Names are trimmed so the comma-and-space lists used by the tests match.
            const bool time = times.contains(column.trimmed());
            values << (time ? StoreTimes::InstantFromColumn(value).toUTC().toString(Qt::ISODateWithMs)
                            : value.toString());
        }
        return values;
    }

    // How the column keeps an instant: PostgreSQL's type, or SQLite's text with its offset.
    QString kept(const QString& table, const QString& column)
    {
        // SQLite gives back the stored text itself, with the meter's offset; for PostgreSQL only
        // the column type is shown.
        return rawValue(isSqlite() ? QStringLiteral("SELECT %1 FROM %2").arg(column, table)
                                   : QStringLiteral("SELECT CAST(pg_typeof(%1) AS TEXT) FROM %2").arg(column, table))
            .toString();
    }
};

TEST_P(ReadingsTest, ACurrentDataReadingKeepsEveryDecodedValue)
{
    CurrentData data;
    // The four status bytes are packed big-endian into one integer: 0x40, 0x01, 0x02, 0x03 gives
    // 0x40010203.
    data.StatusFlags = { 0x40, 0x01, 0x02, 0x03 };
    data.FlowRate = 12.6f;
    data.ForwardDecimals = 7;
    data.ReverseDecimals = 1;
    data.ForwardTotal = 0xFFFFFFFFFFFFFFFFull; // beyond a signed column: kept as its bits
    data.ReverseTotal = 4294967296ull;
    data.WorkTime = 4000000000u;
    data.RunTime = 3599;
    data.SerialNumber = 65535;
    data.HourRecordCount = 1301;
    data.DayRecordCount = 0;
    data.MonthRecordCount = 65535;
    // The fields are second, minute, hour, day, day of week, month and year: 07:08:09 on 5 March
    // 2014 by the meter's clock, which is 03:08:09 in UTC.
    data.CurTime = DeviceTime { 9, 8, 7, 5, 0, 3, 2014 };
    // A NaN pressure is stored as NULL, as checked below.
    data.Pressure = std::numeric_limits<float>::quiet_NaN();
    const QDateTime readAt(QDate(2024, 3, 5), QTime(14, 0, 7, 250), QTimeZone::utc());
    ASSERT_TRUE(store_->storeCurrentReading(meter_, run_, readAt, data).ok());

    EXPECT_EQ(row(QStringLiteral("current_readings"),
                  QStringLiteral("read_at, device_time, device_year, device_second, status_flags, flow_rate,"
                                 " forward_decimals_selector, reverse_decimals_selector, forward_total, reverse_total,"
                                 " work_time, run_time, serial_number, hour_record_count, day_record_count,"
                                 " month_record_count")),
        // The meter's clock keeps Moscow's time, four hours ahead of UTC in 2014.
        (QStringList { QStringLiteral("2024-03-05T14:00:07.250Z"), QStringLiteral("2014-03-05T03:08:09.000Z"),
            QStringLiteral("2014"), QStringLiteral("9"), QString::number(0x40010203), QStringLiteral("12.6"),
            QStringLiteral("7"), QStringLiteral("1"), QStringLiteral("-1"), QStringLiteral("4294967296"),
            QStringLiteral("4000000000"), QStringLiteral("3599"), QStringLiteral("65535"), QStringLiteral("1301"),
            QStringLiteral("0"), QStringLiteral("65535") }));
    EXPECT_EQ(kept(QStringLiteral("current_readings"), QStringLiteral("device_time")),
        isSqlite() ? QStringLiteral("2014-03-05T07:08:09+04:00") : QStringLiteral("timestamp with time zone"));
    EXPECT_TRUE(rawValue(QStringLiteral("SELECT pressure FROM current_readings")).isNull());
    // The reading is linked to the run it was stored with.
    EXPECT_EQ(rawValue(QStringLiteral("SELECT run_id FROM current_readings")).toLongLong(), run_.value);
}

TEST_P(ReadingsTest, AClockReadingKeepsBothTimesAndTheirOffset)
{
    // The meter's clock keeps Moscow's time: compared with the computer's clock as instants.
    const QDateTime computer(QDate(2024, 3, 5), QTime(14, 0, 0), QTimeZone(kMeterZone));
    ClockData ahead { 30, 1, 14, 5, 2, 3, 2024 }; // 14:01:30 on Tuesday
    ASSERT_TRUE(store_->storeClockReading(meter_, std::nullopt, ahead, computer).ok());
    // The offset is device time minus computer time, taken as instants: 11:01:30Z minus 11:00:00Z
    // gives 90 seconds.
    EXPECT_EQ(row(QStringLiteral("clock_readings"),
                  QStringLiteral("computer_time, device_time, device_day_of_week, offset_seconds")),
        (QStringList { QStringLiteral("2024-03-05T11:00:00.000Z"), QStringLiteral("2024-03-05T11:01:30.000Z"),
            QStringLiteral("2"), QStringLiteral("90") }));
    EXPECT_EQ(kept(QStringLiteral("clock_readings"), QStringLiteral("device_time")),
        isSqlite() ? QStringLiteral("2024-03-05T14:01:30+03:00") : QStringLiteral("timestamp with time zone"));

    // Registers that make no time are kept as they came, with no offset.
    ASSERT_TRUE(rawExec({ QStringLiteral("DELETE FROM clock_readings") }));
    // Second 61, minute -1, hour 25, day 0 and month 13 form no date, so device_time and
    // offset_seconds are NULL while each register is kept as it came.
    ClockData nonsense { 61, -1, 25, 0, 9, 13, 2014 };
    ASSERT_TRUE(store_->storeClockReading(meter_, std::nullopt, nonsense, computer).ok());
    EXPECT_TRUE(rawValue(QStringLiteral("SELECT device_time FROM clock_readings")).isNull());
    EXPECT_TRUE(rawValue(QStringLiteral("SELECT offset_seconds FROM clock_readings")).isNull());
    EXPECT_EQ(row(QStringLiteral("clock_readings"),
                  QStringLiteral("device_second, device_minute, device_hour, device_day, device_day_of_week,"
                                 " device_month, device_year")),
        (QStringList { QStringLiteral("61"), QStringLiteral("-1"), QStringLiteral("25"), QStringLiteral("0"),
            QStringLiteral("9"), QStringLiteral("13"), QStringLiteral("2014") }));
}

TEST_P(ReadingsTest, AConfigurationReadingKeepsItsTimeAndEveryField)
{
    ConfigReading reading;
    // 12:30:00 on 1 June 2023 by the meter's clock is 09:30Z, the same instant as read_at.
    reading.clock = DeviceTime { 0, 30, 12, 1, 0, 6, 2023 };
    reading.config.ConversionCoefficient = 1.25f;
    reading.config.MaxFlow = 100.5f;
    reading.config.FrequencyCorrection = -0.1f;
    reading.config.TransitionFrequency = 2.5f;
    reading.config.MinFrequency = 0.5f;
    reading.config.ZeroOffsetVoltage = 0.001f;
    reading.config.CaptureCycles = 16;
    reading.config.DivisionCoefficient = 4;
    reading.config.DigitCount = 8;
    reading.config.ChannelCount = 2;
    reading.config.DisplayOffIndex = 1;
    reading.config.DiameterIndex = 12;
    reading.config.SerialNumber = 1234;
    reading.config.ProbePulseIndex = 3;
    reading.config.SensitivityIndex = 5;
    reading.config.MaxPressure = 16.0f;
    const QDateTime readAt(QDate(2023, 6, 1), QTime(9, 30), QTimeZone::utc());
    ASSERT_TRUE(store_->storeConfigReading(meter_, run_, readAt, reading).ok());
    // Each float comes back as the short decimal it was written as, such as -0.1 and 0.001.
    EXPECT_EQ(row(QStringLiteral("config_readings"),
                  QStringLiteral("read_at, device_time, conversion_coefficient, max_flow, frequency_correction,"
                                 " transition_frequency, min_frequency, zero_offset_voltage, capture_cycles,"
                                 " division_coefficient, digit_count, channel_count, display_off_index, diameter_index,"
                                 " serial_number, probe_pulse_index, sensitivity_index, max_pressure")),
        (QStringList { QStringLiteral("2023-06-01T09:30:00.000Z"), QStringLiteral("2023-06-01T09:30:00.000Z"),
            QStringLiteral("1.25"), QStringLiteral("100.5"), QStringLiteral("-0.1"), QStringLiteral("2.5"),
            QStringLiteral("0.5"), QStringLiteral("0.001"), QStringLiteral("16"), QStringLiteral("4"),
            QStringLiteral("8"), QStringLiteral("2"), QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("1234"),
            QStringLiteral("3"), QStringLiteral("5"), QStringLiteral("16") }));
}

INSTANTIATE_TEST_SUITE_P(Backends, ReadingsTest, testing::Values(Backend::Sqlite, Backend::Postgres), BackendName);

} // namespace
