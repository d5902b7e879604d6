// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/BuiltInInstrument.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace sim {

namespace {

// Also the flow now shown, scaled by the hour's profile.
constexpr float kNominalFlow = 12.5f; // m3/h
constexpr std::uint16_t kDecimals = 2; // totals in hundredths of a cubic metre
constexpr std::int64_t kUnitsPerCubicMetre = 100;

// A small fixed-seed generator, so the built-in history is the same on every run.
class Noise {
public:
    // A 64-bit linear congruential step; the top 53 bits divided by 2^53 give a double in [0, 1).
    double next()
    {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state_ >> 11) / static_cast<double>(1ULL << 53);
    }

private:
    // A fixed start state, so the same sequence comes out on every run.
    std::uint64_t state_ = 0x4D495241;
};

// Water use by hour of day: low at night, peaks in the morning and the evening.
double DailyProfile(int hour)
{
    // Takes an hour in 0 to 23 with no range check; hour 7 gives 1.4, i.e. 17.5 m3/h at nominal
    // flow.
    static constexpr double kProfile[24] = { 0.45, 0.4, 0.38, 0.38, 0.45, 0.7, 1.1, 1.4, 1.35, 1.15, 1.05, 1.0, 1.05,
        1.0, 0.95, 0.95, 1.05, 1.25, 1.4, 1.35, 1.2, 1.0, 0.75, 0.55 };
    return kProfile[hour];
}

// Splits the float's IEEE bits over two registers, high word first: 1.0f (0x3F800000) gives 0x3F80
// then 0x0000.
void SetHoldingFloat(InstrumentState& state, std::uint16_t address, float value)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    state.holdingAt(address) = static_cast<std::uint16_t>(bits >> 16);
    state.holdingAt(address + 1) = static_cast<std::uint16_t>(bits);
}

void SetInputFloat(InstrumentState& state, std::uint16_t address, float value)
{
    const auto bits = std::bit_cast<std::uint32_t>(value);
    state.inputAt(address) = static_cast<std::uint16_t>(bits >> 16);
    state.inputAt(address + 1) = static_cast<std::uint16_t>(bits);
}

void SetInputU32(InstrumentState& state, std::uint16_t address, std::uint32_t value)
{
    state.inputAt(address) = static_cast<std::uint16_t>(value >> 16);
    state.inputAt(address + 1) = static_cast<std::uint16_t>(value);
}

// Four registers, most significant word first: i = 0 takes bits 48 to 63.
void SetInputU64(InstrumentState& state, std::uint16_t address, std::uint64_t value)
{
    for (int i = 0; i < 4; ++i)
        state.inputAt(static_cast<std::uint16_t>(address + i)) = static_cast<std::uint16_t>(value >> (48 - 16 * i));
}

void SetCommunicationAndConfiguration(InstrumentState& state)
{
    state.holdingAt(reg::kNetworkNumber) = 1;
    state.holdingAt(reg::kTimeoutAndSpeed) = 0x0503; // 50 ms, 9600 baud
    state.holdingAt(reg::kParity) = 0;
    state.holdingAt(reg::kDataBits) = 0;
    state.holdingAt(reg::kStopBits) = 0;
    state.holdingAt(reg::kTcpPort) = 502;
    state.holdingAt(reg::kIpLow) = 168 << 8 | 192; // 192.168.0.10, earlier octet in the low byte
    state.holdingAt(reg::kIpHigh) = 10 << 8 | 0;

    SetHoldingFloat(state, reg::kConversionCoefficient, 1.0f);
    SetHoldingFloat(state, reg::kMaxFlow, 50.0f);
    SetHoldingFloat(state, reg::kFrequencyCorrection, 0.0f);
    SetHoldingFloat(state, reg::kTransitionFrequency, 150.0f);
    SetHoldingFloat(state, reg::kMinFrequency, 2.5f);
    SetHoldingFloat(state, reg::kZeroOffsetVoltage, 0.012f);
    state.holdingAt(reg::kCaptureCycles) = 3;
    state.holdingAt(reg::kDivisionCoefficient) = 2;
    state.holdingAt(reg::kDigitCount) = 2;
    state.holdingAt(reg::kChannelCount) = 1;
    state.holdingAt(reg::kDisplayOff) = 0;
    state.holdingAt(reg::kDiameterIndex) = 2; // 50 mm
    state.holdingAt(reg::kConfigSerialNumber) = kBuiltInSerialNumber;
    state.holdingAt(reg::kProbePulse) = 0;
    state.holdingAt(reg::kSensitivity) = 1;
    SetHoldingFloat(state, reg::kMaxPressure, 16.0f);
}

// Draws four noise values in a fixed order; every record advances the one shared generator, so
// changing an archive size changes the noise of every later record.
ArchiveEntry EntryAt(
    const QDateTime& stamp, std::int64_t forward, std::int64_t reverse, std::int32_t workTime, Noise& noise)
{
    ArchiveEntry entry;
    entry.hour = static_cast<std::uint8_t>(stamp.time().hour());
    entry.day = static_cast<std::uint8_t>(stamp.date().day());
    entry.month = static_cast<std::uint8_t>(stamp.date().month());
    entry.yearOfCentury = static_cast<std::uint8_t>(stamp.date().year() % 100);
    // Gives 125 to 144 hundredths; a failure is counted in about 5% of records and a fault in
    // about 1%.
    entry.agcVoltageHundredths = static_cast<std::uint16_t>(125 + noise.next() * 20);
    entry.failureCount = noise.next() < 0.05 ? 1 : 0;
    entry.forwardTotal = forward;
    entry.reverseTotal = reverse;
    entry.workTimeSeconds = workTime;
    entry.faultCode = noise.next() < 0.01 ? 0x01 : 0x00;
    entry.pressure = static_cast<float>(4.0 + noise.next() * 0.4);
    return entry;
}

} // namespace

InstrumentState BuiltInInstrument(QDateTime deviceNow, const ArchiveSizes& sizes)
{
    // Without a given time the local wall clock is used with its zone replaced by UTC, so the
    // device shows local time with no offset applied.
    if (!deviceNow.isValid()) {
        const QDateTime local = QDateTime::currentDateTime();
        deviceNow = QDateTime(local.date(), local.time(), Qt::UTC);
    }
    InstrumentState state;
    state.clockStart = deviceNow;
    SetCommunicationAndConfiguration(state);

    // Walk the history hour by hour from the oldest record of any kind, taking each archive's
    // snapshot of the running totals on its boundary.
    const QDateTime newestHour(deviceNow.date(), QTime(deviceNow.time().hour(), 0), Qt::UTC);
    const QDate newestMonth(newestHour.date().year(), newestHour.date().month(), 1);
    // Each size is taken as at least 1: a monthly size of 12 starts 11 months before the newest,
    // an hourly size of 48 starts 47 hours before the newest hour.
    const QDate firstMonthly = newestMonth.addMonths(-(std::max(sizes.monthly, 1) - 1));
    const QDateTime firstHourly = newestHour.addSecs(-3600LL * (std::max(sizes.hourly, 1) - 1));
    const QDate firstDaily = newestHour.date().addDays(-(std::max(sizes.daily, 1) - 1));
    // The walk begins at the earliest of the three starts; the monthly start always counts, as the
    // current month's first day when no monthly archive is kept.
    QDateTime hour(firstMonthly, QTime(0, 0), Qt::UTC);
    if (sizes.hourly > 0) hour = std::min(hour, firstHourly);
    if (sizes.daily > 0) hour = std::min(hour, QDateTime(firstDaily, QTime(0, 0), Qt::UTC));

    Noise noise;
    std::int64_t forward = 1'523'400; // 15234.00 m3 when the oldest month began
    std::int64_t reverse = 1'250;
    // 14,400,000 s is 4,000 hours of work before the oldest record.
    std::int32_t workTime = 14'400'000;
    double hourlyVolume = 0;
    // Each hour is recorded before its volume is added, so a record holds the totals at the start
    // of its hour; the newest hour is recorded and then the loop stops. Hourly gets exactly
    // sizes.hourly records, and daily and monthly get theirs from their midnights.
    for (;; hour = hour.addSecs(3600)) {
        const bool midnight = hour.time().hour() == 0;
        if (sizes.hourly > 0 && hour >= firstHourly)
            state.archive(ArchiveKind::Hourly).push_back(EntryAt(hour, forward, reverse, workTime, noise).encode());
        if (sizes.daily > 0 && midnight && hour.date() >= firstDaily)
            state.archive(ArchiveKind::Daily).push_back(EntryAt(hour, forward, reverse, workTime, noise).encode());
        if (sizes.monthly > 0 && midnight && hour.date().day() == 1 && hour.date() >= firstMonthly)
            state.archive(ArchiveKind::Monthly).push_back(EntryAt(hour, forward, reverse, workTime, noise).encode());
        if (hour == newestHour) break;
        // Nominal flow times the profile, varied within plus or minus 10%: hour 7 adds about 1750
        // hundredths of a cubic metre.
        hourlyVolume = kNominalFlow * DailyProfile(hour.time().hour()) * (0.9 + 0.2 * noise.next());
        forward += std::llround(hourlyVolume * kUnitsPerCubicMetre);
        // In about 2% of hours the reverse total grows by 1 to 5 units, since noise * 5 truncates
        // to 0 to 4.
        if (noise.next() < 0.02) reverse += 1 + static_cast<std::int64_t>(noise.next() * 5);
        workTime += 3600;
    }

    // The current data continues from the newest hourly record at the rate of the hour under way.
    const double currentFlow = kNominalFlow * DailyProfile(deviceNow.time().hour());
    const qint64 secondsIntoHour = newestHour.secsTo(deviceNow);
    forward += std::llround(currentFlow * kUnitsPerCubicMetre * static_cast<double>(secondsIntoHour) / 3600.0);
    workTime += static_cast<std::int32_t>(secondsIntoHour);

    state.inputAt(reg::kStatus) = 0;
    SetInputFloat(state, reg::kFlowRate, static_cast<float>(currentFlow));
    state.inputAt(reg::kForwardDecimals) = kDecimals;
    state.inputAt(reg::kReverseDecimals) = kDecimals;
    SetInputU64(state, reg::kForwardTotal, static_cast<std::uint64_t>(forward));
    SetInputU64(state, reg::kReverseTotal, static_cast<std::uint64_t>(reverse));
    SetInputU32(state, reg::kWorkTime, static_cast<std::uint32_t>(workTime));
    // Run time is one day (86,400 s) less than work time.
    SetInputU32(state, reg::kRunTime, static_cast<std::uint32_t>(workTime) - 86'400u);
    state.inputAt(reg::kSerialNumber) = kBuiltInSerialNumber;
    SetInputFloat(state, reg::kPressure, 4.2f);
    return state;
}

} // namespace sim
