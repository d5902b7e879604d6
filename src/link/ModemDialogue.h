#pragma once

#include "link/FrameObserver.h"
#include "link/LinkEvents.h"
#include "link/PauseTimer.h"
#include "link/SerialLine.h"
#include "link/SerialTimeouts.h"
#include "link/Task.h"

#include <QByteArray>

#include <functional>

// How a modem dial ended.
enum class DialEnd { Answered, Aborted, LineLost, NotConnected, Busy };

struct DialResult {
    DialEnd end = DialEnd::NotConnected;
    QByteArray answer; // the bytes the modem sent, at most kDialReplyCapacity
};

// The AT dialogue with a modem on the serial line: the dial and its answer,
// and the escape and hang-up at the end of a call.
class ModemDialogue {
public:
    static constexpr int kDialReplyCapacity = 256;
    static constexpr int kDialReadChunk = 20;

    ModemDialogue(SerialLine& line, FrameObservers& observers);

    // Sends `command` and collects the modem's answer up to its line end (or a
    // full buffer). No time-out of its own: a modem may take long to connect,
    // and the caller ends the wait with abort().
    Task<DialResult> dial(QByteArray command, SerialTimeouts timeouts);
    // Silence, "+++", silence, then "ATH"; `told` hears each step the modem acknowledges.
    Task<void> hangUp(int guardTimeMs, SerialTimeouts timeouts, std::function<void(ModemHangUpStep)> told);

    // Ends the read or pause under way.
    void abort();
    bool waiting() const { return guard_.active() || !line_.stream().idle(); }
    // A dial has been sent and its answer is awaited.
    bool dialing() const { return dialing_; }

private:
    Task<TimedStream::End> send(QByteArray command, SerialTimeouts timeouts);
    Task<bool> acknowledged(SerialTimeouts timeouts);
    Task<DialResult> collectAnswer(QByteArray command, SerialTimeouts timeouts);

    SerialLine& line_;
    FrameObservers& observers_;
    PauseTimer guard_;
    bool dialing_ = false;
};
