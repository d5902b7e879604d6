// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/MeterOutcome.h"
#include "cli/ReadOptions.h"
#include "cli/ReadingProgress.h"
#include "cli/StopRequest.h"
#include "cli/StoreSession.h"
#include "link/Task.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TraceOutput;

// Why a meter could not be reached: the system's or the modem's words, and
// whether trying again later in the round may get through (a connection
// refused or timed out, a busy modem) or cannot (no such serial device).
struct ConnectFailure {
    QString message;
    bool worthRetrying = false;

    bool operator==(const ConnectFailure&) const = default;
};

// The steps of one meter's turn that need the instrument: the runner awaits
// connect, then read when connected, then always disconnect.
class MeterReader {
public:
    virtual ~MeterReader() = default;

    // Opens the serial line or the socket and dials the modem when the meter
    // has one; why, when it could not.
    virtual Task<std::optional<ConnectFailure>> connect(const MeterTarget& meter) = 0;

    // Runs the request over the open connection, writing reports into
    // `outputDir`. A stop request ends an archive reading after the exchange
    // under way, with MeterResult::Stopped and no report.
    virtual Task<MeterOutcome> read(const ReadRequest& request, const MeterTarget& meter, const QString& outputDir,
        ReadingProgress& progress, StopRequest& stop)
        = 0;

    // Where the readings of the meter's turn are kept (--db); nullptr: nowhere.
    virtual void useStoreTurn(StoreTurn* turn) { (void)turn; }

    // Hangs the modem up and closes the line or socket; also after a failed connect,
    // so that a half-made modem call never stays up.
    virtual Task<void> disconnect() = 0;

    // --trace, --trace-file: where every frame of the connections from now on is
    // written, led by the meter's name. A reader without a wire has no frames.
    virtual void traceFramesTo(std::vector<TraceOutput*> outputs) { Q_UNUSED(outputs); }
};

// Makes the reader of one meter's turn: each meter of a run gets its own
// connection, and a run holds at most as many as it reads at once.
using MeterReaderFactory = std::function<std::unique_ptr<MeterReader>()>;
