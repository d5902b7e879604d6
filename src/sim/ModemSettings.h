// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace sim {

struct ModemSettings {
    // The modem's answer to a dial command, sent between CR LF pairs; empty: no answer at all
    // (it dials until a character stops it). An answer that begins with CONNECT puts the modem on line.
    QString dialAnswer = QStringLiteral("CONNECT 9600");
    // How long the dial takes before that answer comes; a character from the line meanwhile
    // stops the dial, answered with NO CARRIER.
    int dialAnswerAfterMs = 0;
    bool echoDialCommand = true;
    // Silence needed before and after "+++" for it to count as the escape.
    int guardTimeMs = 500;
};

} // namespace sim
