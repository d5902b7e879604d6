// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/ConfigData.h"

#include "link/BigEndian.h"

namespace {

// Byte offsets within the read block (registers from 0x0008); the write block
// is the same without the 14 clock bytes.
constexpr std::size_t kClockBytes = RegisterBlocks::ClockBytes;
// These are offsets in the block that starts with the clock at register 0x0008. After the 14 clock
// bytes come floats of four bytes and words of two, so offset 14 is register 0x000F. The last
// float, at 56, ends at byte 60, which is the whole read block.
constexpr std::size_t kConversionCoefficient = 14;
constexpr std::size_t kMaxFlow = 18;
constexpr std::size_t kFrequencyCorrection = 22;
constexpr std::size_t kTransitionFrequency = 26;
constexpr std::size_t kMinFrequency = 30;
constexpr std::size_t kZeroOffsetVoltage = 34;
constexpr std::size_t kCaptureCycles = 38;
constexpr std::size_t kDivisionCoefficient = 40;
constexpr std::size_t kDigitCount = 42;
constexpr std::size_t kChannelCount = 44;
constexpr std::size_t kDisplayOff = 46;
constexpr std::size_t kDiameter = 48;
constexpr std::size_t kSerialNumber = 50;
constexpr std::size_t kProbePulse = 52;
constexpr std::size_t kSensitivity = 54;
constexpr std::size_t kMaxPressure = 56;

} // namespace

ConfigReading DecodeConfig(std::span<const std::uint8_t> bytes)
{
    ConfigReading reading;
    DeviceTime& clock = reading.clock;
    // The clock is decoded here rather than through DecodeClock. Offset 8, the day of the week, is
    // skipped, so reading.clock.DayOfWeek keeps the value DeviceTime starts with.
    clock.Second = BigEndian::i16(bytes, 0);
    clock.Minute = BigEndian::i16(bytes, 2);
    clock.Hour = BigEndian::i16(bytes, 4);
    clock.Day = BigEndian::i16(bytes, 6);
    clock.Month = BigEndian::i16(bytes, 10);
    clock.Year = BigEndian::i16(bytes, 12);

    ConfigData& c = reading.config;
    // Each float is read from four bytes, high byte first, at its offset from the list above.
    c.ConversionCoefficient = BigEndian::f32(bytes, kConversionCoefficient);
    c.MaxFlow = BigEndian::f32(bytes, kMaxFlow);
    c.FrequencyCorrection = BigEndian::f32(bytes, kFrequencyCorrection);
    c.TransitionFrequency = BigEndian::f32(bytes, kTransitionFrequency);
    c.MinFrequency = BigEndian::f32(bytes, kMinFrequency);
    c.ZeroOffsetVoltage = BigEndian::f32(bytes, kZeroOffsetVoltage);
    c.CaptureCycles = BigEndian::u16(bytes, kCaptureCycles);
    c.DivisionCoefficient = BigEndian::u16(bytes, kDivisionCoefficient);
    c.DigitCount = BigEndian::u16(bytes, kDigitCount);
    c.ChannelCount = BigEndian::u16(bytes, kChannelCount);
    c.DisplayOffIndex = BigEndian::u16(bytes, kDisplayOff);
    c.DiameterIndex = BigEndian::u16(bytes, kDiameter);
    c.SerialNumber = BigEndian::u16(bytes, kSerialNumber);
    c.ProbePulseIndex = BigEndian::u16(bytes, kProbePulse);
    c.SensitivityIndex = BigEndian::u16(bytes, kSensitivity);
    c.MaxPressure = BigEndian::f32(bytes, kMaxPressure);
    return reading;
}

ConfigWriteImage EncodeConfig(const ConfigWriteData& c)
{
    // The image is zero-filled first. The puts below then cover bytes 0-45 with no gap: six
    // floats, nine words, then one float.
    ConfigWriteImage image {};
    // Write offsets are the read offsets moved back by the clock's 14 bytes. kMaxFlow 18 lands at
    // 4, and kMaxPressure 56 lands at 42, where its four bytes end the 46-byte image.
    const auto at = [](std::size_t readOffset) { return readOffset - kClockBytes; };
    BigEndian::putF32(image, at(kConversionCoefficient), c.ConversionCoefficient);
    BigEndian::putF32(image, at(kMaxFlow), c.MaxFlow);
    BigEndian::putF32(image, at(kFrequencyCorrection), c.FrequencyCorrection);
    BigEndian::putF32(image, at(kTransitionFrequency), c.TransitionFrequency);
    BigEndian::putF32(image, at(kMinFrequency), c.MinFrequency);
    BigEndian::putF32(image, at(kZeroOffsetVoltage), c.ZeroOffsetVoltage);
    BigEndian::putU16(image, at(kCaptureCycles), c.CaptureCycles);
    BigEndian::putU16(image, at(kDivisionCoefficient), c.DivisionCoefficient);
    BigEndian::putU16(image, at(kDigitCount), c.DigitCount);
    BigEndian::putU16(image, at(kChannelCount), c.ChannelCount);
    BigEndian::putU16(image, at(kDisplayOff), c.DisplayOffIndex);
    BigEndian::putU16(image, at(kDiameter), c.DiameterIndex);
    BigEndian::putU16(image, at(kSerialNumber), c.SerialNumber);
    BigEndian::putU16(image, at(kProbePulse), c.ProbePulseIndex);
    BigEndian::putU16(image, at(kSensitivity), c.SensitivityIndex);
    BigEndian::putF32(image, at(kMaxPressure), c.MaxPressure);
    return image;
}
