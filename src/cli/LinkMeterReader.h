// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "cli/FrameTrace.h"
#include "cli/MeterReader.h"
#include "link/LinkSession.h"

#include <QChar>
#include <QString>

#include <memory>
#include <vector>

// Reaches the meters through the same link session as the window: the serial
// line (with its modem), Modbus TCP or RTU over TCP, with the window's time-outs unless the
// command line sets its own.
class LinkMeterReader : public MeterReader {
public:
    // A modem that does not answer the dial command within this time is given
    // up, unless the meter sets its own (--dial-timeout).
    static constexpr int kDialTimeoutMs = 60000;

    // `decimalPoint` goes into the number texts as the window puts its locale's.
    LinkMeterReader(StopRequest& stop, QChar decimalPoint);

    Task<std::optional<ConnectFailure>> connect(const MeterTarget& meter) override;
    Task<MeterOutcome> read(const ReadRequest& request, const MeterTarget& meter, const QString& outputDir,
        ReadingProgress& progress, StopRequest& stop) override;
    Task<void> disconnect() override;
    void traceFramesTo(std::vector<TraceOutput*> outputs) override { traceOutputs_ = std::move(outputs); }
    void useStoreTurn(StoreTurn* turn) override { storeTurn_ = turn; }

    LinkSession& session() { return session_; }

private:
    Task<std::optional<ConnectFailure>> connectTcp(const MeterTarget& meter);
    Task<std::optional<ConnectFailure>> openSerial(const MeterTarget& meter);
    Task<std::optional<ConnectFailure>> dial(const QString& number, int timeoutMs);
    void applyTiming(const MeterTarget& meter);
    // Ctrl-C ends a connection attempt or a dial; an exchange under way runs to its end.
    void onStop();
    void startTrace(const QString& meterName);
    void endTrace();

    LinkSession session_;
    StopRequest::Listening stopListening_;
    QChar decimalPoint_;
    bool dialTimedOut_ = false;
    QString lostReason_;
    std::vector<TraceOutput*> traceOutputs_;
    std::unique_ptr<FrameTrace> trace_; // this meter's, attached to the session while it is connected
    StoreTurn* storeTurn_ = nullptr;
};
