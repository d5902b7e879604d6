// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/Instrument.h"

#include "sim/WireBytes.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace sim {

namespace {

// The flow swings a few per cent around its starting value, the pressure a little less;
// periods of minutes so an operator who reads twice sees a change.
constexpr double kFlowSwing = 0.04;
constexpr double kFlowPeriodSeconds = 180.0;
constexpr double kPressureSwing = 0.02;
constexpr double kPressurePeriodSeconds = 97.0;

// Keeps the date and hour and drops minutes and seconds, so 14:37:05 becomes 14:00:00. The result
// is labelled UTC like every device time here.
QDateTime FloorToHour(const QDateTime& time)
{
    return QDateTime(time.date(), QTime(time.time().hour(), 0), Qt::UTC);
}

// The start of the hour, day or month a time falls in: where a record of that kind is stamped.
QDateTime FloorTo(ArchiveKind kind, const QDateTime& time)
{
    switch (kind) {
    case ArchiveKind::Hourly:
        return FloorToHour(time);
    case ArchiveKind::Daily:
        return QDateTime(time.date(), QTime(0, 0), Qt::UTC);
    case ArchiveKind::Monthly:
        break;
    }
    // The month's first day at midnight, so 17 March becomes 1 March 00:00.
    return QDateTime(QDate(time.date().year(), time.date().month(), 1), QTime(0, 0), Qt::UTC);
}

QDateTime Following(ArchiveKind kind, const QDateTime& stamp)
{
    switch (kind) {
    case ArchiveKind::Hourly:
        return stamp.addSecs(3600);
    case ArchiveKind::Daily:
        return stamp.addDays(1);
    case ArchiveKind::Monthly:
        break;
    }
    // Adding a month to a first-of-month stamp always lands on the next first.
    return stamp.addMonths(1);
}

// The time a record is stamped with; invalid when its fields make no time.
QDateTime StampOf(const ArchiveEntry& entry)
{
    // Years are taken as 2000 plus the year of the century. Fields like day 30 of month 2 make an
    // invalid date, and so an invalid stamp.
    const QDate date(2000 + entry.yearOfCentury, entry.month, entry.day);
    if (!date.isValid() || entry.hour > 23) return {};
    return QDateTime(date, QTime(entry.hour, 0), Qt::UTC);
}

void SetStamp(ArchiveEntry& entry, const QDateTime& stamp)
{
    entry.hour = static_cast<std::uint8_t>(stamp.time().hour());
    entry.day = static_cast<std::uint8_t>(stamp.date().day());
    entry.month = static_cast<std::uint8_t>(stamp.date().month());
    entry.yearOfCentury = static_cast<std::uint8_t>(stamp.date().year() % 100);
}

std::uint64_t UnitsPerCubicMetre(std::uint16_t decimalsSelector)
{
    // Selector 0 gives 1 count per cubic metre, 1 gives 10, and any other value 100.
    return decimalsSelector == 0 ? 1 : decimalsSelector == 1 ? 10 : 100;
}

std::uint64_t ReadU64(const std::uint16_t* words)
{
    // Four registers, the first holding the most significant 16 bits.
    return std::uint64_t(words[0]) << 48 | std::uint64_t(words[1]) << 32 | std::uint64_t(words[2]) << 16 | words[3];
}

void WriteU64(std::uint16_t* words, std::uint64_t value)
{
    for (int i = 0; i < 4; ++i)
        words[i] = static_cast<std::uint16_t>(value >> (48 - 16 * i));
}

float ReadFloat(const std::uint16_t* words)
{
    // Two registers holding the bits of an IEEE float, high word first.
    return std::bit_cast<float>(std::uint32_t(words[0]) << 16 | words[1]);
}

} // namespace

MonotonicClock SystemMonotonicClock()
{
    // The timer lives in a shared pointer so every copy of the returned function reads the same
    // timer, started here.
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

Instrument::Instrument(InstrumentState state, MonotonicClock clock)
    : state_(std::move(state))
    , clock_(std::move(clock))
{
    QDateTime start = state_.clockStart;
    if (!start.isValid()) {
        const QDateTime local = QDateTime::currentDateTime();
        // The local wall time is relabelled UTC without conversion, so the device shows the
        // machine's local clock digits.
        start = QDateTime(local.date(), local.time(), Qt::UTC);
    }
    clockSetAtMs_ = clock_();
    clockAtSet_ = start;
    liveStartMs_ = clockSetAtMs_;
    // Starting from the current hour means the first refresh archives nothing for the hour the
    // instrument starts in.
    lastArchivedHour_ = FloorToHour(start);
    for (int kind = 0; kind < kArchiveKindCount; ++kind) {
        const int asked = state_.archiveCapacity[static_cast<std::size_t>(kind)];
        const int held = static_cast<int>(state_.archives[static_cast<std::size_t>(kind)].size());
        // A positive requested capacity wins. Otherwise the archive gets the default, raised to
        // what the state already holds so a given history is not trimmed. setArchiveCapacity still
        // clamps the result.
        setArchiveCapacity(static_cast<ArchiveKind>(kind), asked > 0 ? asked : std::max(kDefaultArchiveCapacity, held));
    }

    // These base values are read once. Live data moves from them, so later register writes to
    // these inputs do not change the curve.
    const std::uint16_t* input = state_.input.data();
    baseFlow_ = ReadFloat(input + (reg::kFlowRate - reg::kInputFirst));
    basePressure_ = ReadFloat(input + (reg::kPressure - reg::kInputFirst));
    baseForward_ = ReadU64(input + (reg::kForwardTotal - reg::kInputFirst));
    baseReverse_ = ReadU64(input + (reg::kReverseTotal - reg::kInputFirst));
    baseWorkTime_ = std::uint32_t(state_.inputAt(reg::kWorkTime)) << 16 | state_.inputAt(reg::kWorkTime + 1);
    baseRunTime_ = std::uint32_t(state_.inputAt(reg::kRunTime)) << 16 | state_.inputAt(reg::kRunTime + 1);
    // Fills the clock, serial and count registers before anything reads them.
    refresh();
}

QDateTime Instrument::deviceTime() const
{
    if (!state_.clockRunning) return clockAtSet_;
    // A stopped clock keeps showing the time it was set to. A running one adds the monotonic
    // milliseconds since then.
    return clockAtSet_.addMSecs(clock_() - clockSetAtMs_);
}

std::uint8_t Instrument::networkAddress() const
{
    return static_cast<std::uint8_t>(state_.holding[reg::kNetworkNumber - reg::kHoldingFirst]);
}

void Instrument::setNetworkAddress(std::uint8_t address)
{
    state_.holdingAt(reg::kNetworkNumber) = address;
}

std::uint16_t Instrument::serialNumber() const
{
    return state_.holding[reg::kConfigSerialNumber - reg::kHoldingFirst];
}

std::vector<std::uint16_t> Instrument::readHolding(std::uint16_t first, int count)
{
    refresh();
    // There is no bounds check: callers must have kept first and count inside the holding block.
    const auto begin = state_.holding.begin() + (first - reg::kHoldingFirst);
    return { begin, begin + count };
}

std::vector<std::uint16_t> Instrument::readInput(std::uint16_t first, int count)
{
    refresh();
    const auto begin = state_.input.begin() + (first - reg::kInputFirst);
    return { begin, begin + count };
}

bool Instrument::writeHolding(std::uint16_t first, const std::vector<std::uint16_t>& values)
{
    refresh();
    // The write goes to a copy, so a rejected clock write leaves every holding register as it was.
    auto updated = state_.holding;
    for (std::size_t i = 0; i < values.size(); ++i)
        updated[first - reg::kHoldingFirst + i] = values[i];

    const int clockFirst = reg::kClockSecond;
    const int clockLast = clockFirst + reg::kClockCount - 1;
    const int writeLast = first + static_cast<int>(values.size()) - 1;
    // Overlap test of [first, writeLast] with the clock block: writing any clock word revalidates
    // the whole clock.
    if (first <= clockLast && writeLast >= clockFirst) {
        const auto clockWord = [&](int offset) { return static_cast<std::int16_t>(updated[clockFirst + offset]); };
        // The day of the week is not stored: the instrument derives it from the date.
        const QDate date(clockWord(6), clockWord(5), clockWord(3));
        const QTime time(clockWord(2), clockWord(1), clockWord(0));
        if (!date.isValid() || !time.isValid()) return false;
        state_.holding = updated;
        // Only after the date and time have passed the check does the clock move. The refresh
        // below then rewrites the clock registers, the weekday included, from the new time.
        setClock(QDateTime(date, time, Qt::UTC));
    } else {
        state_.holding = updated;
    }
    refresh();
    return true;
}

void Instrument::setClock(const QDateTime& deviceTime)
{
    clockAtSet_ = deviceTime;
    clockSetAtMs_ = clock_();
    // A clock set by hand starts a new archive hour instead of filling the gap with records.
    lastArchivedHour_ = FloorToHour(deviceTime);
}

int Instrument::recordCount(ArchiveKind kind)
{
    refresh();
    return static_cast<int>(state_.archive(kind).size());
}

std::optional<RecordBytes> Instrument::record(ArchiveKind kind, int index)
{
    refresh();
    const auto& records = state_.archive(kind);
    if (index < 0 || index >= static_cast<int>(records.size())) return std::nullopt;
    return records[static_cast<std::size_t>(index)];
}

void Instrument::setArchiveCapacity(ArchiveKind kind, int capacity)
{
    // Capacity is clamped to 1..kMaxArchiveCapacity. Shrinking removes the oldest records, keeping
    // the newest `capacity`.
    capacity = std::clamp(capacity, 1, kMaxArchiveCapacity);
    capacity_[static_cast<std::size_t>(kind)] = capacity;
    auto& records = state_.archive(kind);
    if (static_cast<int>(records.size()) > capacity) records.erase(records.begin(), records.end() - capacity);
}

void Instrument::appendNextRecord(ArchiveKind kind)
{
    refresh();
    const auto& records = state_.archive(kind);
    const ArchiveEntry newest = records.empty() ? ArchiveEntry {} : ArchiveEntry::decode(records.back());
    const QDateTime newestStamp = records.empty() ? QDateTime() : StampOf(newest);
    if (!newestStamp.isValid()) {
        // Nothing to carry on from: a snapshot of the current data, as the clock would take it.
        appendRecord(kind, FloorTo(kind, deviceTime()));
        return;
    }
    const QDateTime stamp = Following(kind, newestStamp);
    // Stamps are UTC, so an hour is always 3600 seconds, a day 86400, and a month 28 to 31 days.
    const qint64 seconds = newestStamp.secsTo(stamp);
    ArchiveEntry next = newest;
    SetStamp(next, stamp);
    // A flow that is not a finite positive number adds nothing to the total.
    const double flow = std::isfinite(baseFlow_) && baseFlow_ > 0 ? baseFlow_ : 0.0;
    // For example, a flow of 12.5 m3/h over an hour with decimals selector 1 adds 12.5 * 3600 /
    // 3600 * 10 = 125 counts.
    next.forwardTotal += std::llround(flow * static_cast<double>(seconds) / 3600.0
        * static_cast<double>(UnitsPerCubicMetre(state_.inputAt(reg::kForwardDecimals))));
    next.workTimeSeconds += static_cast<std::int32_t>(seconds);
    // Everything else, the reverse total and pressure among it, is copied from the newest record
    // unchanged.
    next.faultCode = 0;
    pushRecord(kind, next.encode());
}

void Instrument::pushRecord(ArchiveKind kind, const RecordBytes& record)
{
    auto& records = state_.archive(kind);
    records.push_back(record);
    const auto capacity = static_cast<std::size_t>(archiveCapacity(kind));
    // Past capacity the oldest records go first, so the newest always survive.
    if (records.size() > capacity)
        records.erase(records.begin(), records.end() - static_cast<std::ptrdiff_t>(capacity));
}

void Instrument::refresh()
{
    // The order matters: the clock comes first, then the live data, then the archive snapshot,
    // which reads the input registers just updated.
    const QDateTime now = deviceTime();
    updateClockRegisters(now);
    if (state_.liveData) {
        updateLiveData(now);
        archiveOnNewHour(now);
    }
    // The current data's serial mirrors the configured one unless that input is pinned.
    setInputIfFree(reg::kSerialNumber, state_.holdingAt(reg::kConfigSerialNumber));
    const std::uint16_t countRegisters[] = { reg::kHourRecordCount, reg::kDayRecordCount, reg::kMonthRecordCount };
    for (int kind = 0; kind < kArchiveKindCount; ++kind) {
        const std::size_t size = state_.archives[static_cast<std::size_t>(kind)].size();
        // An archive holding more than 65535 records reports 65535.
        setInputIfFree(countRegisters[kind], static_cast<std::uint16_t>(std::min<std::size_t>(size, 0xFFFF)));
    }
}

void Instrument::updateClockRegisters(const QDateTime& now)
{
    const QDate date = now.date();
    const QTime time = now.time();
    // Qt numbers weekdays 1 (Monday) to 7 (Sunday); % 7 turns Sunday into 0.
    const std::uint16_t clock[reg::kClockCount] = { std::uint16_t(time.second()), std::uint16_t(time.minute()),
        std::uint16_t(time.hour()), std::uint16_t(date.day()), std::uint16_t(date.dayOfWeek() % 7),
        std::uint16_t(date.month()), std::uint16_t(date.year()) };
    for (int i = 0; i < reg::kClockCount; ++i)
        state_.holdingAt(static_cast<std::uint16_t>(reg::kClockSecond + i)) = clock[i];

    // The current data carries the same clock without the day of the week.
    const std::uint16_t current[6] = { clock[0], clock[1], clock[2], clock[3], clock[5], clock[6] };
    for (int i = 0; i < 6; ++i)
        setInputIfFree(static_cast<std::uint16_t>(reg::kTimeSecond + i), current[i]);
}

void Instrument::updateLiveData(const QDateTime&)
{
    // Measured from construction. setClock does not move liveStartMs_, so setting the clock leaves
    // the flow curve and totals running on.
    const double t = static_cast<double>(clock_() - liveStartMs_) / 1000.0;
    const double flowPhase = 2.0 * std::numbers::pi * t / kFlowPeriodSeconds;
    const double flow = baseFlow_ * (1.0 + kFlowSwing * std::sin(flowPhase));
    // The exact integral of that flow, so the total never runs ahead of or behind the rate shown.
    const double cubicMetres = baseFlow_
        * (t + kFlowSwing * kFlowPeriodSeconds / (2.0 * std::numbers::pi) * (1.0 - std::cos(flowPhase))) / 3600.0;
    const std::uint64_t forward = baseForward_
        + static_cast<std::uint64_t>(
            std::llround(cubicMetres * UnitsPerCubicMetre(state_.inputAt(reg::kForwardDecimals))));
    // Work and run time grow by whole seconds, truncated.
    const auto seconds = static_cast<std::uint32_t>(t);
    const double pressure
        = basePressure_ * (1.0 + kPressureSwing * std::sin(2.0 * std::numbers::pi * t / kPressurePeriodSeconds));

    std::uint16_t words[4];
    const auto setWords = [&](std::uint16_t address, int count) {
        for (int i = 0; i < count; ++i)
            setInputIfFree(static_cast<std::uint16_t>(address + i), words[i]);
    };
    const std::uint32_t flowBits = std::bit_cast<std::uint32_t>(static_cast<float>(flow));
    words[0] = std::uint16_t(flowBits >> 16), words[1] = std::uint16_t(flowBits);
    setWords(reg::kFlowRate, 2);
    WriteU64(words, forward);
    setWords(reg::kForwardTotal, 4);
    // The reverse total never moves from its starting value.
    WriteU64(words, baseReverse_);
    setWords(reg::kReverseTotal, 4);
    const std::uint32_t work = baseWorkTime_ + seconds;
    words[0] = std::uint16_t(work >> 16), words[1] = std::uint16_t(work);
    setWords(reg::kWorkTime, 2);
    const std::uint32_t run = baseRunTime_ + seconds;
    words[0] = std::uint16_t(run >> 16), words[1] = std::uint16_t(run);
    setWords(reg::kRunTime, 2);
    const std::uint32_t pressureBits = std::bit_cast<std::uint32_t>(static_cast<float>(pressure));
    words[0] = std::uint16_t(pressureBits >> 16), words[1] = std::uint16_t(pressureBits);
    setWords(reg::kPressure, 2);
}

void Instrument::archiveOnNewHour(const QDateTime& now)
{
    const QDateTime hour = FloorToHour(now);
    // Any number of hours passed between refreshes yields a single hourly record, stamped with the
    // current hour.
    if (hour <= lastArchivedHour_) return;
    if (hourlyFromClock_) appendRecord(ArchiveKind::Hourly, hour);
    // Crossing midnight from 2024-01-31 23:00 to 2024-02-01 00:00 adds an hourly, a daily and a
    // monthly record, all stamped 2024-02-01 00:00.
    if (hour.date() != lastArchivedHour_.date())
        appendRecord(ArchiveKind::Daily, QDateTime(hour.date(), QTime(0, 0), Qt::UTC));
    if (hour.date().month() != lastArchivedHour_.date().month()
        || hour.date().year() != lastArchivedHour_.date().year())
        appendRecord(
            ArchiveKind::Monthly, QDateTime(QDate(hour.date().year(), hour.date().month(), 1), QTime(0, 0), Qt::UTC));
    lastArchivedHour_ = hour;
}

void Instrument::appendRecord(ArchiveKind kind, const QDateTime& stamp)
{
    auto& records = state_.archive(kind);
    ArchiveEntry entry;
    // Only the AGC voltage and failure count carry over from the newest record; the other fields
    // not set below keep their defaults.
    if (!records.empty()) {
        const ArchiveEntry newest = ArchiveEntry::decode(records.back());
        entry.agcVoltageHundredths = newest.agcVoltageHundredths;
        entry.failureCount = newest.failureCount;
    }
    SetStamp(entry, stamp);
    const std::uint16_t* input = state_.input.data();
    // Values come from the input registers, so pinned inputs are archived as pinned.
    entry.forwardTotal = static_cast<std::int64_t>(ReadU64(input + (reg::kForwardTotal - reg::kInputFirst)));
    entry.reverseTotal = static_cast<std::int64_t>(ReadU64(input + (reg::kReverseTotal - reg::kInputFirst)));
    entry.workTimeSeconds = static_cast<std::int32_t>(
        std::uint32_t(state_.inputAt(reg::kWorkTime)) << 16 | state_.inputAt(reg::kWorkTime + 1));
    entry.pressure = ReadFloat(input + (reg::kPressure - reg::kInputFirst));
    pushRecord(kind, entry.encode());
}

void Instrument::setInputIfFree(std::uint16_t address, std::uint16_t value)
{
    const std::size_t index = address - reg::kInputFirst;
    // The pinned bits are indexed like the input array, from kInputFirst.
    if (!state_.pinnedInput.test(index)) state_.input[index] = value;
}

} // namespace sim
