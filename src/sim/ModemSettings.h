#pragma once

#include <QString>

namespace sim {

struct ModemSettings {
    // The modem's answer to a dial command, sent between CR LF pairs; empty: no answer at all.
    // An answer that begins with CONNECT puts the modem on line.
    QString dialAnswer = QStringLiteral("CONNECT 9600");
    bool echoDialCommand = true;
    // Silence needed before and after "+++" for it to count as the escape.
    int guardTimeMs = 500;
};

} // namespace sim
