// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "instrument/ClockCodec.h"
#include "instrument/CommParams.h"
#include "instrument/ConfigData.h"
#include "instrument/CurrentData.h"
#include "instrument/OperationReport.h"
#include "instrument/OperationResult.h"
#include "link/Exchange.h"

// The operations on the instrument's register blocks, each written once for
// the serial line and Modbus TCP. Each builds its request, tells its progress
// and outcome through `report` (status panel 1 and message boxes), exchanges,
// checks the reply and decodes it. They hold no state: the caller keeps the
// records and shows what a successful read returns. Each is co_awaited; the
// exchange, the report and the record written must live until it ends.

// Current data: input registers 0x1000-0x102C.
Task<ReadResult<CurrentData>> ReadCurrentData(Exchange& exchange, OperationReport& report);

// Clock: holding registers 0x0008-0x000E.
Task<ReadResult<ClockData>> ReadClock(Exchange& exchange, OperationReport& report);
Task<OperationOutcome> WriteClock(Exchange& exchange, OperationReport& report, const ClockData& clock);

// The instrument's communication parameters: holding registers 0x0000-0x0007.
Task<ReadResult<CommParams>> ReadCommParams(Exchange& exchange, OperationReport& report);
Task<OperationOutcome> WriteCommParams(Exchange& exchange, OperationReport& report, const CommParams& params);

// Configuration: read with the clock in front (0x0008-0x0025); the clock goes
// to CurrentData::CurTime by SetDateAndTime. Written without it (0x000F-0x0025).
Task<ReadResult<ConfigReading>> ReadConfig(Exchange& exchange, OperationReport& report);
Task<OperationOutcome> WriteConfig(Exchange& exchange, OperationReport& report, const ConfigWriteData& config);
