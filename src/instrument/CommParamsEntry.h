// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/CommParams.h"
#include "instrument/EntryCheck.h"

#include <QString>

// The communication box's fields as the operator left them; list fields are
// the selected item's index.
struct CommParamsEntry {
    QString networkNumber; // Edit3
    int speedIndex = kNoSelection; // ComboBox2
    int dataBitsIndex = kNoSelection; // ComboBox3
    int parityIndex = kNoSelection; // ComboBox4
    int stopBitsIndex = kNoSelection; // ComboBox5
    QString tcpPort; // Edit2
    QString ipAddress; // Edit1
    int timeoutIndex = kNoSelection; // ComboBox13
};

// Network number (a whole number whose low 16 bits are at most 255), speed,
// data bits, parity, stop bits (each selected), port (low 16 bits of a whole
// number), IP address, time-out (selected), in that order.
EntryCheck<CommParams> CheckCommParamsInput(const CommParamsEntry& entry, const CommParams& stored);
