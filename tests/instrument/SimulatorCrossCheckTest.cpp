// SPDX-License-Identifier: GPL-3.0-or-later
#include "QStringPrinter.h"
#include "common/ExchangeDoubles.h"
#include "instrument/InstrumentOperations.h"
#include "sim/BuiltInInstrument.h"
#include "sim/RegisterMap.h"

#include "common/AwaitTask.h"

#include <gtest/gtest.h>

#include <bit>

namespace {

// The simulator keeps its own register map; reading it through the operations
// and comparing with its state cross-checks two readings of the register layout.
class SimulatedInstrument : public ::testing::Test {
protected:
    // With the clock stopped and live data off, repeated reads see the same fixed moment and
    // values. That lets the tests compare exact floats, and compare the clock before and after a
    // configuration write.
    static sim::InstrumentState stoppedState()
    {
        sim::InstrumentState state = sim::BuiltInInstrument(QDateTime(QDate(2015, 8, 26), QTime(10, 5, 7), Qt::UTC));
        state.clockRunning = false;
        state.liveData = false;
        return state;
    }

    // These helpers read the simulator's registers directly, bypassing the exchange, so the
    // operations' decoding is compared with the raw layout.
    std::uint16_t holding(std::uint16_t address) { return instrument.readHolding(address, 1).at(0); }
    std::uint16_t input(std::uint16_t address) { return instrument.readInput(address, 1).at(0); }
    float holdingFloat(std::uint16_t address)
    {
        const auto words = instrument.readHolding(address, 2);
        // The first register is the high half. Words 0x4086 and 0x6666 form 0x40866666, which
        // bit_cast reads as 4.2f.
        return std::bit_cast<float>(std::uint32_t(words[0]) << 16 | words[1]);
    }
    float inputFloat(std::uint16_t address)
    {
        const auto words = instrument.readInput(address, 2);
        return std::bit_cast<float>(std::uint32_t(words[0]) << 16 | words[1]);
    }
    std::uint64_t inputU64(std::uint16_t address)
    {
        std::uint64_t value = 0;
        // Four registers are folded most significant first. Words 0, 0, 1, 2 give 1 << 16 | 2 =
        // 65538.
        for (std::uint16_t word : instrument.readInput(address, 4))
            value = value << 16 | word;
        return value;
    }
    std::uint32_t inputU32(std::uint16_t address)
    {
        const auto words = instrument.readInput(address, 2);
        return std::uint32_t(words[0]) << 16 | words[1];
    }

    // exchange is built from instrument and members initialize in declaration order, so instrument
    // must stay declared first.
    sim::Instrument instrument { stoppedState(), [] { return qint64 { 0 }; } };
    SimulatorExchange exchange { instrument };
    // Collects the messages and statuses the operations emit. The tests print its messages on
    // failure and check its last status.
    RecordingReport report;
};

TEST_F(SimulatedInstrument, CurrentDataMatchesItsInputRegisters)
{
    const auto result = Await(ReadCurrentData(exchange, report));
    ASSERT_TRUE(result.ok()) << report.messages.join('|').toStdString();
    const CurrentData& d = *result.record;
    namespace reg = sim::reg;
    // Status byte 0 is the high byte of the status register. The 64-bit totals span four registers
    // and the times two.
    EXPECT_EQ(d.StatusFlags[0], input(reg::kStatus) >> 8);
    EXPECT_EQ(d.FlowRate, inputFloat(reg::kFlowRate));
    EXPECT_EQ(d.ForwardDecimals, input(reg::kForwardDecimals));
    EXPECT_EQ(d.ReverseDecimals, input(reg::kReverseDecimals));
    EXPECT_EQ(d.ForwardTotal, inputU64(reg::kForwardTotal));
    EXPECT_EQ(d.ReverseTotal, inputU64(reg::kReverseTotal));
    EXPECT_EQ(d.WorkTime, inputU32(reg::kWorkTime));
    EXPECT_EQ(d.RunTime, inputU32(reg::kRunTime));
    EXPECT_EQ(d.SerialNumber, sim::kBuiltInSerialNumber);
    EXPECT_EQ(d.HourRecordCount, instrument.recordCount(sim::ArchiveKind::Hourly));
    EXPECT_EQ(d.DayRecordCount, instrument.recordCount(sim::ArchiveKind::Daily));
    EXPECT_EQ(d.MonthRecordCount, instrument.recordCount(sim::ArchiveKind::Monthly));
    // Day of week is 0 here, while ReadClock reports 3 for the same moment, so the two reads fill
    // that field differently.
    EXPECT_EQ(d.CurTime, (DeviceTime { 7, 5, 10, 26, 0, 8, 2015 }));
    EXPECT_EQ(d.Pressure, 4.2f);
    EXPECT_EQ(report.statuses.last(), "Данные считаны");
}

TEST_F(SimulatedInstrument, ClockWrittenIsReadBack)
{
    const auto before = Await(ReadClock(exchange, report));
    ASSERT_TRUE(before.ok());
    EXPECT_EQ(*before.record, (ClockData { 7, 5, 10, 26, 3, 8, 2015 })); // 26.08.2015 was a Wednesday

    const ClockData wanted { 5, 7, 9, 14, 5, 2, 2014 };
    // wanted's day of week 5 is the one the instrument derives from the date, so the whole record
    // can equal wanted on read-back.
    ASSERT_TRUE(Await(WriteClock(exchange, report, wanted)).ok());
    const auto after = Await(ReadClock(exchange, report));
    ASSERT_TRUE(after.ok());
    // The instrument derives the day of the week from the date: 14.02.2014 was a Friday.
    EXPECT_EQ(*after.record, wanted);
    // deviceTime confirms that the write reached the simulator's own clock, not only its
    // registers.
    EXPECT_EQ(instrument.deviceTime(), QDateTime(QDate(2014, 2, 14), QTime(9, 7, 5), Qt::UTC));
}

TEST_F(SimulatedInstrument, CommParamsMatchItsRegistersAndAWriteIsReadBack)
{
    const auto read = Await(ReadCommParams(exchange, report));
    ASSERT_TRUE(read.ok());
    EXPECT_EQ(read.record->NetworkNumber, holding(sim::reg::kNetworkNumber));
    EXPECT_EQ(read.record->TcpPort, 502);
    EXPECT_EQ(read.record->IpAddress, (std::array<std::uint8_t, 4> { 192, 168, 0, 10 }));
    // Timeout and speed share one register, with the speed index in the low byte and the timeout
    // index in the high byte.
    EXPECT_EQ(read.record->SpeedIndex, holding(sim::reg::kTimeoutAndSpeed) & 0xFF);
    EXPECT_EQ(read.record->TimeoutIndex, holding(sim::reg::kTimeoutAndSpeed) >> 8);

    CommParams wanted = *read.record;
    wanted.NetworkNumber = 17;
    wanted.TcpPort = 1502;
    wanted.IpAddress = { 10, 1, 2, 3 };
    wanted.ParityIndex = 2;
    ASSERT_TRUE(Await(WriteCommParams(exchange, report, wanted)).ok());
    EXPECT_EQ(holding(sim::reg::kIpLow), 1 << 8 | 10);
    EXPECT_EQ(Await(ReadCommParams(exchange, report)).record, wanted);
}

TEST_F(SimulatedInstrument, ConfigurationMatchesItsRegistersAndAWriteIsReadBack)
{
    const auto read = Await(ReadConfig(exchange, report));
    ASSERT_TRUE(read.ok());
    const ConfigData& c = read.record->config;
    namespace reg = sim::reg;
    EXPECT_EQ(c.ConversionCoefficient, holdingFloat(reg::kConversionCoefficient));
    EXPECT_EQ(c.MaxFlow, holdingFloat(reg::kMaxFlow));
    EXPECT_EQ(c.TransitionFrequency, holdingFloat(reg::kTransitionFrequency));
    EXPECT_EQ(c.MinFrequency, holdingFloat(reg::kMinFrequency));
    EXPECT_EQ(c.ZeroOffsetVoltage, holdingFloat(reg::kZeroOffsetVoltage));
    EXPECT_EQ(c.MaxPressure, holdingFloat(reg::kMaxPressure));
    EXPECT_EQ(c.CaptureCycles, holding(reg::kCaptureCycles));
    EXPECT_EQ(c.DivisionCoefficient, holding(reg::kDivisionCoefficient));
    EXPECT_EQ(c.DigitCount, holding(reg::kDigitCount));
    EXPECT_EQ(c.ChannelCount, holding(reg::kChannelCount));
    EXPECT_EQ(c.DiameterIndex, holding(reg::kDiameterIndex));
    EXPECT_EQ(c.SerialNumber, sim::kBuiltInSerialNumber);
    EXPECT_EQ(c.SensitivityIndex, holding(reg::kSensitivity));
    EXPECT_EQ(read.record->clock, (DeviceTime { 7, 5, 10, 26, 0, 8, 2015 }));

    // Built from the read configuration, so fields not assigned here keep their read values and
    // the read-back can compare the whole record.
    ConfigWriteData wanted = c;
    wanted.MaxFlow = 0.1f;
    wanted.MinFrequency = 12.5f;
    wanted.DisplayOffIndex = 4;
    wanted.SerialNumber = 7;
    ASSERT_TRUE(Await(WriteConfig(exchange, report, wanted)).ok());
    // The written serial number lands in the configuration's serial register.
    EXPECT_EQ(holding(reg::kConfigSerialNumber), 7);
    EXPECT_EQ(holdingFloat(reg::kMinFrequency), 12.5f);
    const auto again = Await(ReadConfig(exchange, report));
    ASSERT_TRUE(again.ok());
    EXPECT_EQ(again.record->config, wanted);
    // The configuration write leaves the clock alone.
    EXPECT_EQ(again.record->clock, read.record->clock);
}

} // namespace
