// SPDX-License-Identifier: GPL-3.0-or-later
#include "QStringPrinter.h"
#include "common/Hex.h"
#include "instrument/CurrentDataTexts.h"
#include "instrument/NameTables.h"
#include "instrument/ShownFields.h"

#include <gtest/gtest.h>

namespace {

CurrentData sampleCurrentData()
{
    CurrentData d;
    d.StatusFlags = { 0x40, 0, 0, 0 };
    d.FlowRate = 12.6f;
    d.ForwardDecimals = 2;
    d.ReverseDecimals = 1;
    d.ForwardTotal = 345;
    d.ReverseTotal = 7;
    d.WorkTime = 3599;
    d.RunTime = 36;
    d.SerialNumber = 1234;
    d.HourRecordCount = 1;
    d.DayRecordCount = 0;
    d.MonthRecordCount = 25;
    // Field order is second, minute, hour, day, day of week, month, year, as the time text below
    // shows. The day of week does not appear in that text.
    d.CurTime = { 9, 8, 7, 5, 0, 3, 2014 };
    d.Pressure = 1234.567f;
    return d;
}

// Totals are raw counts scaled by their decimals and always use a point: 345 with 2 gives 3.45,
// and 7 with 1 gives 0.7. Times 3599 and 36 become 0.99 and 0.01 hours, so 3599/3600 = 0.9997 is
// cut, not rounded. Record counts show one less than stored, so 0 shows as -1. An archive is
// readable only when that shown count is above zero: hourly 1 gives 0 and is not, monthly 25 gives
// 24 and is.
TEST(CurrentDataTexts, EveryLabelUnderACommaLocale)
{
    const CurrentDataTexts t = MakeCurrentDataTexts(sampleCurrentData(), QLatin1Char(','));
    EXPECT_EQ(t.flow, "Расход: 12,60 м3/час");
    EXPECT_EQ(t.forwardTotal, "Счетчик '+': 3.45 м3");
    EXPECT_EQ(t.reverseTotal, "Счетчик '-': 0.7 м3");
    EXPECT_EQ(t.workTime, "Время работы: 0.99 час");
    EXPECT_EQ(t.runTime, "Наработка: 0.01 час");
    // The expected text for 1234.567 is 1234,60, not 1234,57. The pressure therefore passes
    // through a one-decimal rounding before its two-decimal print.
    EXPECT_EQ(t.pressure, "Давление: 1234,60 кг/см2");
    EXPECT_EQ(t.state, "Состояние: нет сигнала");
    EXPECT_EQ(t.serialNumber, "Зав. номер: 1234");
    EXPECT_EQ(t.hourRecords, "Всего записей:0");
    EXPECT_EQ(t.dayRecords, "Всего записей:-1");
    EXPECT_EQ(t.monthRecords, "Всего записей:24");
    EXPECT_EQ(t.hourCount, "0");
    EXPECT_EQ(t.dayCount, "-1");
    EXPECT_EQ(t.monthCount, "24");
    EXPECT_EQ(t.time, "Текущее время: 05.03.2014 07:08:09");
    EXPECT_FALSE(t.hourArchiveReadable);
    EXPECT_FALSE(t.dayArchiveReadable);
    EXPECT_TRUE(t.monthArchiveReadable);
}

// Only flow and pressure follow the separator argument. Totals and times come out the same for
// both calls.
TEST(CurrentDataTexts, PointLocaleChangesOnlyFlowAndPressure)
{
    const CurrentDataTexts comma = MakeCurrentDataTexts(sampleCurrentData(), QLatin1Char(','));
    const CurrentDataTexts point = MakeCurrentDataTexts(sampleCurrentData(), QLatin1Char('.'));
    EXPECT_EQ(point.flow, "Расход: 12.60 м3/час");
    EXPECT_EQ(point.pressure, "Давление: 1234.60 кг/см2");
    EXPECT_EQ(point.forwardTotal, comma.forwardTotal);
    EXPECT_EQ(point.workTime, comma.workTime);
}

// 0xFF and 0xBF differ only in bit 0x40 and give opposite states. Bytes 1 to 3 never change the
// state, so StateText tests that single bit of byte 0.
TEST(CurrentDataTexts, OnlyBit0x40OfTheFirstStatusByteMeansNoSignal)
{
    struct Case {
        std::array<std::uint8_t, 4> flags;
        const char* state;
    };
    const Case cases[] = {
        { { 0x40, 0, 0, 0 }, "Состояние: нет сигнала" },
        { { 0xFF, 0, 0, 0 }, "Состояние: нет сигнала" },
        { { 0xBF, 0, 0, 0 }, "Состояние: норм. работа" },
        { { 0x00, 0x40, 0x40, 0x40 }, "Состояние: норм. работа" },
        { { 0x00, 0xFF, 0xFF, 0xFF }, "Состояние: норм. работа" },
    };
    for (const Case& c : cases) {
        CurrentData d;
        d.StatusFlags = c.flags;
        EXPECT_EQ(StateText(d), QString::fromUtf8(c.state)) << int(c.flags[0]) << " " << int(c.flags[1]);
    }
}

// NameOrIndex returns the table entry for an index inside the table and the index as a decimal
// number otherwise. ProbePulseNames stops after index 1 and SensitivityNames after 3.
// DisplayOffNames has index 4 but not 6.
TEST(NameTables, IndexesOutsideATablePrintAsNumbers)
{
    EXPECT_EQ(NameOrIndex(ProbePulseNames(), 0), "18 В");
    EXPECT_EQ(NameOrIndex(ProbePulseNames(), 1), "35 В");
    EXPECT_EQ(NameOrIndex(ProbePulseNames(), 2), "2");
    EXPECT_EQ(NameOrIndex(SensitivityNames(), 3), "2 мВ");
    EXPECT_EQ(NameOrIndex(SensitivityNames(), 4), "4");
    EXPECT_EQ(NameOrIndex(DisplayOffNames(), 4), "Через 30 миунт");
    EXPECT_EQ(NameOrIndex(DisplayOffNames(), 6), "6");
    EXPECT_EQ(NameOrIndex(DisplayOffNames(), 65535), "65535");
}

TEST(ShownFields, ClockEditsAndDayOfWeek)
{
    // Time parts are padded to two digits and the year keeps four. Day of week 3 selects list
    // index 3 unchanged.
    const ClockShown shown = ShowClockFields(ClockData { 5, 7, 9, 14, 3, 2, 2014 });
    EXPECT_EQ(shown.second, "05");
    EXPECT_EQ(shown.minute, "07");
    EXPECT_EQ(shown.hour, "09");
    EXPECT_EQ(shown.day, "14");
    EXPECT_EQ(shown.month, "02");
    EXPECT_EQ(shown.year, "2014");
    EXPECT_EQ(shown.dayOfWeekIndex, 3);

    // Day of week 7 and -1 pass through unchanged, both as the selection and in the returned
    // clock. Any value above 7, here 8 and 100, becomes 0 in both places.
    struct Case {
        std::int16_t dayOfWeek;
        int selected;
        std::int16_t kept;
    };
    const Case cases[] = { { 7, 7, 7 }, { 8, 0, 0 }, { 100, 0, 0 }, { -1, -1, -1 } };
    for (const Case& c : cases) {
        const ClockShown s = ShowClockFields(ClockData { 0, 0, 0, 1, c.dayOfWeek, 1, 2000 });
        EXPECT_EQ(s.dayOfWeekIndex, c.selected) << c.dayOfWeek;
        EXPECT_EQ(s.clock.DayOfWeek, c.kept) << c.dayOfWeek;
    }
}

TEST(ShownFields, CommParamsEditsAndLists)
{
    // The bytes form eight big-endian words. 0x0001 gives network number 1. 0x0504 holds timeout
    // index 5 in its high byte and speed index 4 in its low byte. Word 5, 0x01F6, is port 502. The
    // address comes from 0xA8C0 and 0x0A00, each word's low byte being the earlier octet, which
    // gives 192.168.0.10.
    const CommParamsShown shown
        = ShowCommParamsFields(DecodeCommParams(Bytes("00 01 05 04 00 00 00 00 00 00 01 F6 A8 C0 0A 00")));
    EXPECT_EQ(shown.networkNumber, "1");
    EXPECT_EQ(shown.tcpPort, "502");
    EXPECT_EQ(shown.ipAddress, "192.168.0.10");
    EXPECT_EQ(shown.timeoutIndex, 5); // "50 мс"
    EXPECT_EQ(shown.speedIndex, 4); // "19200"
    EXPECT_EQ(shown.parityIndex, 0);

    // Each index lies past its list and maps to -1 rather than being clamped.
    CommParams beyond;
    beyond.ParityIndex = 5;
    beyond.DataBitsIndex = 1;
    beyond.StopBitsIndex = 2;
    beyond.TimeoutIndex = 7;
    beyond.SpeedIndex = 6;
    const CommParamsShown none = ShowCommParamsFields(beyond);
    EXPECT_EQ(none.parityIndex, -1);
    EXPECT_EQ(none.dataBitsIndex, -1);
    EXPECT_EQ(none.stopBitsIndex, -1);
    EXPECT_EQ(none.timeoutIndex, -1);
    EXPECT_EQ(none.speedIndex, -1);
}

// Member pointers let one loop set any ConfigData field on an otherwise default record and read
// the matching ConfigShown index. Division coefficients 2 to 32 map to value minus 2, so 32 gives
// 30, while 0, 1 and 33 give -1. Channel count 2 maps to 1, with 0 and 3 out. Diameter 18,
// sensitivity 6 and display-off 5 pass through, and the next value of each is out.
TEST(ShownFields, ConfigListSelections)
{
    struct Case {
        const char* name;
        std::uint16_t ConfigData::*field;
        std::uint16_t value;
        int ConfigShown::*shown;
        int selected;
    };
    const Case cases[] = {
        { "division 2", &ConfigData::DivisionCoefficient, 2, &ConfigShown::divisionIndex, 0 },
        { "division 32", &ConfigData::DivisionCoefficient, 32, &ConfigShown::divisionIndex, 30 },
        { "division 0", &ConfigData::DivisionCoefficient, 0, &ConfigShown::divisionIndex, -1 },
        { "division 1", &ConfigData::DivisionCoefficient, 1, &ConfigShown::divisionIndex, -1 },
        { "division 33", &ConfigData::DivisionCoefficient, 33, &ConfigShown::divisionIndex, -1 },
        { "channels 0", &ConfigData::ChannelCount, 0, &ConfigShown::channelIndex, -1 },
        { "channels 2", &ConfigData::ChannelCount, 2, &ConfigShown::channelIndex, 1 },
        { "channels 3", &ConfigData::ChannelCount, 3, &ConfigShown::channelIndex, -1 },
        { "diameter 16", &ConfigData::DiameterIndex, 16, &ConfigShown::diameterIndex, 16 },
        { "diameter 18", &ConfigData::DiameterIndex, 18, &ConfigShown::diameterIndex, 18 },
        { "diameter 19", &ConfigData::DiameterIndex, 19, &ConfigShown::diameterIndex, -1 },
        { "sensitivity 6", &ConfigData::SensitivityIndex, 6, &ConfigShown::sensitivityIndex, 6 },
        { "sensitivity 7", &ConfigData::SensitivityIndex, 7, &ConfigShown::sensitivityIndex, -1 },
        { "digits 3", &ConfigData::DigitCount, 3, &ConfigShown::digitCountIndex, -1 },
        { "cycles 10", &ConfigData::CaptureCycles, 10, &ConfigShown::captureCyclesIndex, 10 },
        { "probe 2", &ConfigData::ProbePulseIndex, 2, &ConfigShown::probePulseIndex, -1 },
        { "display 5", &ConfigData::DisplayOffIndex, 5, &ConfigShown::displayOffIndex, 5 },
        { "display 6", &ConfigData::DisplayOffIndex, 6, &ConfigShown::displayOffIndex, -1 },
    };
    for (const Case& c : cases) {
        ConfigData config;
        config.*c.field = c.value;
        EXPECT_EQ(ShowConfigFields(config, QLatin1Char(',')).*c.shown, c.selected) << c.name;
    }
}

// Edit texts print the float widened to double, with 15 significant digits, the given separator
// and no trailing zeros. 0.1f gives 0,100000001490116 and 12.5 gives 12,5. Small values switch to
// exponent form with an uppercase E and no exponent padding. The untouched frequency correction
// shows 0.
TEST(ShownFields, ConfigEditsUseTheFloatText)
{
    ConfigData config;
    config.SerialNumber = 65535;
    config.ConversionCoefficient = 1;
    config.MaxFlow = 0.1f;
    config.MinFrequency = 12.5f;
    config.MaxPressure = 0.0001f;
    const ConfigShown shown = ShowConfigFields(config, QLatin1Char(','));
    EXPECT_EQ(shown.serialNumber, "65535");
    EXPECT_EQ(shown.conversionCoefficient, "1");
    EXPECT_EQ(shown.maxFlow, "0,100000001490116");
    EXPECT_EQ(shown.minFrequency, "12,5");
    EXPECT_EQ(shown.maxPressure, "9,99999974737875E-5");
    EXPECT_EQ(shown.frequencyCorrection, "0");
}

} // namespace
