// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/ClockCodec.h"
#include "instrument/CommParams.h"
#include "instrument/ConfigData.h"

#include <QChar>
#include <QString>

// What the clock, communication and configuration boxes show after a read:
// edit texts and the index of the list item to select (-1 for none), so the
// window holds no formatting or range logic of its own.

// The item a register value selects in a list of `itemCount` items, -1 when
// the list has no such item.
int ListItem(long value, int itemCount);

struct ClockShown {
    QString hour, minute, second, day, month, year; // "%02d", the year "%04d"
    int dayOfWeekIndex = -1;
    ClockData clock; // as read, a day of the week beyond the list taken as Sunday
};
ClockShown ShowClockFields(const ClockData& read);

struct CommParamsShown {
    QString networkNumber, tcpPort, ipAddress;
    int speedIndex = -1, dataBitsIndex = -1, parityIndex = -1, stopBitsIndex = -1, timeoutIndex = -1;
};
CommParamsShown ShowCommParamsFields(const CommParams& params);

struct ConfigShown {
    QString serialNumber, conversionCoefficient, maxFlow, frequencyCorrection, transitionFrequency, zeroOffsetVoltage,
        minFrequency, maxPressure;
    int digitCountIndex = -1, diameterIndex = -1, divisionIndex = -1, channelIndex = -1, captureCyclesIndex = -1,
        probePulseIndex = -1, sensitivityIndex = -1, displayOffIndex = -1;
};
ConfigShown ShowConfigFields(const ConfigData& config, QChar decimalPoint);

// The lists' sizes, for the window's item lists and these selections.
namespace ListSizes {
inline constexpr int DayOfWeek = 8; // Sunday to Saturday and an empty item
inline constexpr int Speed = 6;
inline constexpr int DataBits = 1;
inline constexpr int Parity = 5;
inline constexpr int StopBits = 2;
inline constexpr int Timeout = 7;
inline constexpr int DigitCount = 3;
inline constexpr int Diameter = 19; // 17 diameters and two empty items
inline constexpr int Division = 31; // 2 to 32
inline constexpr int Channels = 2;
inline constexpr int CaptureCycles = 11;
inline constexpr int ProbePulse = 2;
inline constexpr int Sensitivity = 7; // 4 values and three empty items
inline constexpr int DisplayOff = 6;
} // namespace ListSizes
