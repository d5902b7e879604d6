// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>

// What the modem's answer to a dial command means.
struct ModemVerdict {
    bool connected = false; // "CONNECT" decided
    bool recognised = false; // some known word was found
};

// Judges the bytes the modem sent back. Every known word is looked for in a
// fixed order and the last one found decides, so "CONNECT" followed by a
// later "NO CARRIER" rule still counts as not connected.
ModemVerdict JudgeModemAnswer(QByteArrayView answer);

// Whether the modem acknowledged a command: "OK" somewhere in exactly the bytes received.
bool ModemAnsweredOk(QByteArrayView answer);
