#pragma once

#include "sim/FaultPlan.h"
#include "sim/InstrumentState.h"
#include "sim/ModemSettings.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace sim {

// One instrument with its registers, archives, faults and line behaviour.
struct Scenario {
    InstrumentState instrument;
    FaultPlan faults;
    ModemSettings modem;
    // A pause this long on the serial line ends a request whose length is not known from its function.
    int silenceGapMs = 10;
};

Scenario BuiltInScenario();

// A JSON scenario. Starts from the built-in instrument (or an empty one with "base": "empty")
// and sets what it names:
//   "clock": {"start": "2014-03-05T07:08:09", "running": true}, "liveData": true,
//   "holding" / "input": {"0x0021": 1234, "0x1002": {"float": 12.5}, "0x1011": {"u64": "123456"}, "0x1019": {"u32": 7}}
//     (input registers named here keep their value while the data runs),
//   "archives": {"hourly": [record, ...], "daily": [...], "monthly": [...]} where a record is 80 hex digits or
//     {"hour", "day", "month", "year", "agc", "failures", "forward", "reverse", "workTime", "faultCode", "pressure"},
//   "faults": {"exceptionFunction", "exceptionCode", "corruptCrcEvery", "dropEvery", "replyDelayMs", "tcpSplitPauseMs",
//     "wrongTransactionIdEvery", "wrongUnitIdEvery", "wrongLengthEvery", "closeAfterRequests"},
//   "modem": {"answer": "BUSY", "echo": true, "guardTimeMs": 500}, "rtu": {"address": 1, "silenceGapMs": 10}.
std::optional<Scenario> ParseScenario(const QByteArray& json, QString* error);
std::optional<Scenario> LoadScenario(const QString& path, QString* error);

} // namespace sim
