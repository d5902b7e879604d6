#pragma once

#include <QByteArray>

#include <cstdint>

namespace sim {

// Ways the simulated instrument misbehaves on purpose. A count N of "every" means the
// Nth, 2Nth, ... reply (counted per server from 1); 0 switches the fault off.
struct FaultPlan {
    int exceptionFunction = -1; // requests with this function code get an exception reply
    std::uint8_t exceptionCode = 4;
    int corruptCrcEvery = 0; // RTU only
    int dropEvery = 0;
    int replyDelayMs = 0;
    int tcpSplitPauseMs = 0; // > 0: the TCP reply goes out in two parts with this pause between
    int wrongTransactionIdEvery = 0;
    int wrongUnitIdEvery = 0;
    int wrongLengthEvery = 0;
    int closeAfterRequests = 0; // TCP: the connection closes after replying to this many requests

    static bool hits(int every, std::uint64_t ordinal) { return every > 0 && ordinal % std::uint64_t(every) == 0; }

    // The reply after the exception fault, given the request it answers.
    QByteArray withInjectedException(const QByteArray& requestPdu, QByteArray reply) const;
};

} // namespace sim
