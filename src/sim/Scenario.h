// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sim/FaultPlan.h"
#include "sim/InstrumentState.h"
#include "sim/ModemSettings.h"

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

namespace sim {

// The instruments to simulate: one with its registers, archives, faults and line behaviour,
// and how many more a fleet or a gateway makes of it.
struct Scenario {
    InstrumentState instrument;
    FaultPlan faults;
    ModemSettings modem;
    // A pause this long on the serial line ends a request whose length is not known from its function.
    int silenceGapMs = 10;
    // Endpoints, each on a TCP port of its own: more than one makes a fleet. Each holds one
    // instrument, or a gateway's. Instrument i of them all is FleetMember(instrument, i).
    int fleetSize = 1;
    // Behind a gateway: the unit identifiers of its instruments, which are also their network
    // addresses on its bus. Empty: one instrument, which answers any unit identifier.
    std::vector<std::uint8_t> gatewayUnits;
    // > 0: every instrument gains a new hourly record this often (see Simulator::growHourlyArchives).
    int growHourlyMs = 0;
};

// Instruments in one simulator, all endpoints and gateways' units counted: a bound on memory.
inline constexpr int kMaxInstruments = 10'000;

Scenario BuiltInScenario();
// How many instruments the scenario's endpoints hold.
qint64 InstrumentCount(const Scenario& scenario);

// A JSON scenario. Starts from the built-in instrument (or an empty one with "base": "empty")
// and sets what it names:
//   "clock": {"start": "2014-03-05T07:08:09", "running": true}, "liveData": true,
//   "holding" / "input": {"0x0021": 1234, "0x1002": {"float": 12.5}, "0x1011": {"u64": "123456"}, "0x1019": {"u32": 7}}
//     (input registers named here keep their value while the data runs),
//   "archives": {"hourly": [record, ...], "daily": [...], "monthly": [...]} where a record is 80 hex digits or
//     {"hour", "day", "month", "year", "agc", "failures", "forward", "reverse", "workTime", "faultCode", "pressure"},
//   "archiveRecords": {"hourly": 1300, "daily": 62, "monthly": 24} (the built-in history with that many records),
//   "archiveCapacity": 4000 or {"hourly": 1300, ...}, "growHourlyMs": 1000,
//   "faults": {"exceptionFunction", "exceptionCode", "corruptCrcEvery", "dropEvery", "replyDelayMs", "lateEvery",
//     "lateMs", "tcpSplitPauseMs" (or "splitPauseMs"), "splitEvery", "splitAt", "wrongTransactionIdEvery",
//     "wrongUnitIdEvery", "wrongLengthEvery", "closeAfterRequests", "faultRate", "seed",
//     "unavailableUnits": [3] or "3-4"},
//   "meters": 50 (a fleet), "gateway": [1, 2, 3] or "1-3,7" (units behind one endpoint),
//   "modem": {"answer": "BUSY", "echo": true, "guardTimeMs": 500}, "rtu": {"address": 1, "silenceGapMs": 10}.
std::optional<Scenario> ParseScenario(const QByteArray& json, QString* error);
std::optional<Scenario> LoadScenario(const QString& path, QString* error);

// Unit identifiers as "1-3,7": single units and ranges from 1 to 255, each unit once, in the order given.
std::optional<std::vector<std::uint8_t>> ParseUnitList(const QString& text, QString* error);

} // namespace sim
