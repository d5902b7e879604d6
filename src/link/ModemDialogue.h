// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/FrameObserver.h"
#include "link/LinkEvents.h"
#include "link/PauseTimer.h"
#include "link/SerialLine.h"
#include "link/SerialTimeouts.h"
#include "link/Task.h"

#include <QByteArray>

#include <functional>
#include <optional>

// How a modem dial ended.
enum class DialEnd { Answered, Aborted, LineLost, NotConnected, Busy };

struct DialResult {
    DialEnd end = DialEnd::NotConnected;
    QByteArray answer; // the bytes the modem sent, at most kDialReplyCapacity
};

// Where the modem's call stands, as far as the modem has told us.
enum class ModemCall {
    None, // no dial since the line opened, or the call was hung up
    Dialling, // a dial went out and no final answer came (still dialling, or given up by us)
    Refused, // the modem answered the dial without a connection (NO CARRIER, BUSY, ...)
    Connected, // CONNECT: the modem is on line
};

// The AT dialogue with a modem on the serial line: the dial and its answer,
// and the hang-up that follows every dial, whatever became of it.
class ModemDialogue {
public:
    static constexpr int kDialReplyCapacity = 256;
    static constexpr int kDialReadChunk = 20;

    ModemDialogue(SerialLine& line, FrameObservers& observers);

    // Sends `command` and collects the modem's answer up to its line end (or a
    // full buffer). No time-out of its own: a modem may take long to connect,
    // and the caller ends the wait with abort().
    Task<DialResult> dial(QByteArray command, SerialTimeouts timeouts);
    // Ends the call the last dial began, as the modem's state needs: on line,
    // silence, "+++", silence, then "ATH"; still dialling, a character to stop
    // the dial, then "ATH"; refused, "ATH". `told` hears each step the modem
    // acknowledges. Nothing is sent when no dial went out.
    Task<void> hangUp(int guardTimeMs, SerialTimeouts timeouts, std::function<void(ModemHangUpStep)> told);

    // Ends the read or pause under way.
    void abort();
    // Resumes now whatever an abort ended; only while the dialogue's owner is destroyed.
    void settleNow() { guard_.settleNow(); }
    bool waiting() const { return guard_.active() || !line_.stream().idle(); }
    // A dial has been sent and its answer is awaited.
    bool dialing() const { return dialing_; }
    ModemCall call() const { return call_; }
    // A new line: no call of ours is up on it.
    void forgetCall() { call_ = ModemCall::None; }

private:
    Task<TimedStream::End> send(QByteArray command, SerialTimeouts timeouts);
    Task<bool> acknowledged(SerialTimeouts timeouts);
    Task<bool> escapeAcknowledged(SerialTimeouts timeouts);
    Task<DialResult> collectAnswer(QByteArray command, SerialTimeouts timeouts);
    Task<void> escapeToCommandMode(int guardTimeMs, SerialTimeouts timeouts, std::function<void(ModemHangUpStep)>& told);
    Task<std::optional<QByteArray>> stopDialling(int answerWaitMs, SerialTimeouts timeouts);
    Task<bool> sendHangUp(SerialTimeouts timeouts, std::function<void(ModemHangUpStep)>& told);

    SerialLine& line_;
    FrameObservers& observers_;
    PauseTimer guard_;
    bool dialing_ = false;
    ModemCall call_ = ModemCall::None;
};
