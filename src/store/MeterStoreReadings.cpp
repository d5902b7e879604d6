// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/MeterStore.h"

#include "store/SqlValues.h"
#include "store/StoreConnection.h"
#include "store/StoreTimes.h"

namespace {

// A reading made without a run gets a NULL that still carries the qint64 type, so run_id is bound
// as an integer NULL and not as an untyped invalid QVariant.
QVariant RunValue(std::optional<RunId> run)
{
    return run ? QVariant(run->value) : QVariant(QMetaType::fromType<qint64>());
}

// Unsigned 64-bit counters keep their bits in a signed column, as the archive
// records carry the same counters.
qint64 CounterBits(std::uint64_t value)
{
    // The conversion keeps the bit pattern, so counters above the signed range are stored as
    // negative numbers; 2^64−1 is stored as −1 and casting back to std::uint64_t restores it.
    return static_cast<qint64>(value);
}

// Wraps a connection's StoreError into the Done result the store methods return: a failed result
// when the error is set, otherwise an empty Done with no error.
StoreResult<Done> DoneOr(const StoreError& error)
{
    if (Failed(error)) return StoreResult<Done>::failed(error);
    return { Done {}, {} };
}

} // namespace

// Inserts one row per call. The device clock goes in twice: as an instant in the meter's zone
// (NULL when DeviceInstant gives an invalid time) and as the raw year-to-second fields, so the
// clock as read is kept even then. The 23 values are bound by position, so their order must follow
// the column list exactly.
StoreResult<Done> MeterStore::storeCurrentReading(
    MeterId meter, std::optional<RunId> run, const QDateTime& readAt, const CurrentData& data)
{
    const DeviceTime& time = data.CurTime;
    // The four status bytes are packed with StatusFlags[0] as the highest byte, e.g. {0x01, 0x02,
    // 0x03, 0x04} gives 0x01020304 = 16909060. Each byte is widened to qint64 before shifting, so
    // a first byte of 0x80 or more still gives a positive number.
    const qint64 flags = qint64 { data.StatusFlags[0] } << 24 | qint64 { data.StatusFlags[1] } << 16
        | qint64 { data.StatusFlags[2] } << 8 | qint64 { data.StatusFlags[3] };
    return DoneOr(connection_->run(
        QStringLiteral("INSERT INTO current_readings (meter_id, run_id, read_at, device_time, device_year,"
                       " device_month, device_day, device_hour, device_minute, device_second, status_flags, flow_rate,"
                       " forward_decimals_selector, reverse_decimals_selector, forward_total, reverse_total, work_time,"
                       " run_time, serial_number, hour_record_count, day_record_count, month_record_count, pressure)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        { meter.value, RunValue(run), SqlValues::UtcText(readAt),
            SqlValues::InstantText(StoreTimes::DeviceInstant(time, zoneOf(meter))), time.Year, time.Month, time.Day,
            time.Hour, time.Minute, time.Second, flags, SqlValues::StoredFloat(data.FlowRate), data.ForwardDecimals,
            data.ReverseDecimals, CounterBits(data.ForwardTotal), CounterBits(data.ReverseTotal),
            qint64 { data.WorkTime }, qint64 { data.RunTime }, data.SerialNumber, data.HourRecordCount,
            data.DayRecordCount, data.MonthRecordCount, SqlValues::StoredFloat(data.Pressure) }));
}

// The offset is the device clock minus the computer's time, in seconds: computer 12:00:00 and
// device 12:00:05 give +5, and a device behind the computer gives a negative offset.
StoreResult<Done> MeterStore::storeClockReading(
    MeterId meter, std::optional<RunId> run, const ClockData& clock, const QDateTime& computerTime)
{
    const QDateTime device = StoreTimes::DeviceInstant(clock, zoneOf(meter));
    // When the clock fields don't form a valid instant in the meter's zone, the offset is a
    // qint64-typed NULL, and InstantText likewise stores NULL for device_time.
    const QVariant offset
        = device.isValid() ? QVariant(computerTime.secsTo(device)) : QVariant(QMetaType::fromType<qint64>());
    return DoneOr(connection_->run(
        QStringLiteral("INSERT INTO clock_readings (meter_id, run_id, computer_time, device_time, device_year,"
                       " device_month, device_day, device_hour, device_minute, device_second, device_day_of_week,"
                       " offset_seconds) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        { meter.value, RunValue(run), SqlValues::UtcText(computerTime), SqlValues::InstantText(device), clock.Year,
            clock.Month, clock.Day, clock.Hour, clock.Minute, clock.Second, clock.DayOfWeek, offset }));
}

// Stores a configuration together with the device clock read alongside it, in 26 positional values
// that must match the column list. Each float field goes through StoredFloat, so a NaN or infinity
// lands as NULL while the integer fields are stored as they are.
StoreResult<Done> MeterStore::storeConfigReading(
    MeterId meter, std::optional<RunId> run, const QDateTime& readAt, const ConfigReading& reading)
{
    const DeviceTime& time = reading.clock;
    const ConfigData& config = reading.config;
    return DoneOr(connection_->run(
        QStringLiteral("INSERT INTO config_readings (meter_id, run_id, read_at, device_time, device_year, device_month,"
                       " device_day, device_hour, device_minute, device_second, conversion_coefficient, max_flow,"
                       " frequency_correction, transition_frequency, min_frequency, zero_offset_voltage,"
                       " capture_cycles, division_coefficient, digit_count, channel_count, display_off_index,"
                       " diameter_index, serial_number, probe_pulse_index, sensitivity_index, max_pressure)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        { meter.value, RunValue(run), SqlValues::UtcText(readAt),
            SqlValues::InstantText(StoreTimes::DeviceInstant(time, zoneOf(meter))), time.Year, time.Month, time.Day,
            time.Hour, time.Minute, time.Second, SqlValues::StoredFloat(config.ConversionCoefficient),
            SqlValues::StoredFloat(config.MaxFlow), SqlValues::StoredFloat(config.FrequencyCorrection),
            SqlValues::StoredFloat(config.TransitionFrequency), SqlValues::StoredFloat(config.MinFrequency),
            SqlValues::StoredFloat(config.ZeroOffsetVoltage), config.CaptureCycles, config.DivisionCoefficient,
            config.DigitCount, config.ChannelCount, config.DisplayOffIndex, config.DiameterIndex, config.SerialNumber,
            config.ProbePulseIndex, config.SensitivityIndex, SqlValues::StoredFloat(config.MaxPressure) }));
}
