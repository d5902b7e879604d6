// SPDX-License-Identifier: GPL-3.0-or-later
#include "instrument/ShownFields.h"

#include "instrument/NumberTexts.h"

#include <cstdio>

namespace {

QString zeroPadded(int value, int width)
{
    // 16 chars is enough for any int zero-padded to the widths used here, 2 and 4. For example,
    // Hour 7 becomes "07", and Year 2014 stays "2014".
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", width, value);
    return QString::fromLatin1(text);
}

} // namespace

int ListItem(long value, int itemCount)
{
    // The value is taken as long so that the shifted values below can go negative. Anything
    // outside 0 to itemCount−1 gives −1, meaning no item is selected.
    return value >= 0 && value < itemCount ? static_cast<int>(value) : -1;
}

ClockShown ShowClockFields(const ClockData& read)
{
    ClockShown shown;
    shown.clock = read;
    // Only the day of week is corrected, and this happens in the kept copy, so the selected item
    // and the clock written back agree. Hour, date and the other fields are shown as read, without
    // checks.
    if (shown.clock.DayOfWeek >= ListSizes::DayOfWeek) shown.clock.DayOfWeek = 0;
    shown.hour = zeroPadded(read.Hour, 2);
    shown.minute = zeroPadded(read.Minute, 2);
    shown.second = zeroPadded(read.Second, 2);
    shown.day = zeroPadded(read.Day, 2);
    shown.month = zeroPadded(read.Month, 2);
    shown.year = zeroPadded(read.Year, 4);
    shown.dayOfWeekIndex = ListItem(shown.clock.DayOfWeek, ListSizes::DayOfWeek);
    return shown;
}

CommParamsShown ShowCommParamsFields(const CommParams& p)
{
    CommParamsShown shown;
    shown.networkNumber = QString::number(p.NetworkNumber);
    shown.tcpPort = QString::number(p.TcpPort);
    shown.ipAddress
        = QStringLiteral("%1.%2.%3.%4").arg(p.IpAddress[0]).arg(p.IpAddress[1]).arg(p.IpAddress[2]).arg(p.IpAddress[3]);
    shown.speedIndex = ListItem(p.SpeedIndex, ListSizes::Speed);
    shown.dataBitsIndex = ListItem(p.DataBitsIndex, ListSizes::DataBits);
    shown.parityIndex = ListItem(p.ParityIndex, ListSizes::Parity);
    shown.stopBitsIndex = ListItem(p.StopBitsIndex, ListSizes::StopBits);
    shown.timeoutIndex = ListItem(p.TimeoutIndex, ListSizes::Timeout);
    return shown;
}

ConfigShown ShowConfigFields(const ConfigData& c, QChar decimalPoint)
{
    ConfigShown shown;
    shown.serialNumber = QString::number(c.SerialNumber);
    // The floats use the locale's decimal point, so the edits show them as FloatText writes them.
    shown.conversionCoefficient = FloatText(c.ConversionCoefficient, decimalPoint);
    shown.maxFlow = FloatText(c.MaxFlow, decimalPoint);
    shown.frequencyCorrection = FloatText(c.FrequencyCorrection, decimalPoint);
    shown.transitionFrequency = FloatText(c.TransitionFrequency, decimalPoint);
    shown.zeroOffsetVoltage = FloatText(c.ZeroOffsetVoltage, decimalPoint);
    shown.minFrequency = FloatText(c.MinFrequency, decimalPoint);
    shown.maxPressure = FloatText(c.MaxPressure, decimalPoint);
    shown.digitCountIndex = ListItem(c.DigitCount, ListSizes::DigitCount);
    shown.diameterIndex = ListItem(c.DiameterIndex, ListSizes::Diameter);
    // The coefficient's list starts at 2: coefficient 2 is item 0, and coefficient 0 or 1 gives
    // −1.
    shown.divisionIndex = ListItem(long { c.DivisionCoefficient } - 2, ListSizes::Division);
    // The channel list starts at 1: one channel is item 0, and zero channels gives −1.
    shown.channelIndex = ListItem(long { c.ChannelCount } - 1, ListSizes::Channels);
    shown.captureCyclesIndex = ListItem(c.CaptureCycles, ListSizes::CaptureCycles);
    shown.probePulseIndex = ListItem(c.ProbePulseIndex, ListSizes::ProbePulse);
    shown.sensitivityIndex = ListItem(c.SensitivityIndex, ListSizes::Sensitivity);
    shown.displayOffIndex = ListItem(c.DisplayOffIndex, ListSizes::DisplayOff);
    return shown;
}
