// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/ConfigData.h"
#include "instrument/EntryCheck.h"

#include <QChar>
#include <QString>

// The configuration box's fields as the operator left them; list fields are
// the selected item's index.
struct ConfigEntry {
    QString serialNumber; // Edit4
    int diameterIndex = kNoSelection; // ComboBox11
    QString conversionCoefficient; // Edit5
    QString maxFlow; // Edit6
    int digitCountIndex = kNoSelection; // ComboBox10
    QString frequencyCorrection; // Edit8
    QString transitionFrequency; // Edit9
    QString zeroOffsetVoltage; // Edit10
    int divisionIndex = kNoSelection; // ComboBox1, items "2" to "32"
    int channelIndex = kNoSelection; // ComboBox6, items "1", "2"
    QString minFrequency; // Edit11
    int captureCyclesIndex = kNoSelection; // ComboBox7
    int probePulseIndex = kNoSelection; // ComboBox8
    int sensitivityIndex = kNoSelection; // ComboBox9
    int displayOffIndex = kNoSelection; // ComboBox12
    QString maxPressure; // Edit7
};

// The sixteen fields in the box's order, top to bottom. The serial number is
// any whole number reduced to 16 bits; floats are read with `decimalPoint`
// (the user's) and stored as the nearest float; the division coefficient is
// its index + 2 and the channel count its index + 1; any selected item counts.
EntryCheck<ConfigWriteData> CheckConfigInput(
    const ConfigEntry& entry, const ConfigWriteData& stored, QChar decimalPoint);
