// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/DeadlineTimer.h"
#include "link/Waiter.h"

#include <QIODevice>
#include <QObject>

#include <cstdint>
#include <span>

class TimedStream;

// A byte stream RTU frames travel on: the serial line, or a TCP socket to a
// serial-to-Ethernet converter. It says alike for both what a plain QIODevice
// does not.
class ByteChannel {
public:
    virtual ~ByteChannel() = default;
    virtual QIODevice& io() = 0;
    virtual bool isOpen() const = 0;
    // True once the device failed or the far end dropped, until it is opened again.
    virtual bool lost() const = 0;
    // Throws away whatever waits unread, in the device and below it.
    virtual void discardInput() = 0;
    // Hands `bytes` to the system now: straight to the descriptor when nothing
    // waits queued before them, the rest (what the system did not take at once)
    // queued on the device to go when it can. The count handed or queued; -1
    // when the device refused them.
    virtual qint64 send(std::span<const std::uint8_t> bytes) = 0;
    // Takes in, without waiting, what the system already holds for the device:
    // bytes that came while the event loop was busy elsewhere. A time-out looks
    // here before it fires; otherwise it would blame a peer that had answered.
    virtual void takeWaitingBytes() = 0;
    // The timed reads and writes over it.
    virtual TimedStream& stream() = 0;
};

// Reads and writes on a byte stream (the serial line, or a TCP socket to a
// converter) under the line's time-outs, driven by the device's signals and by
// timers: nothing blocks and no event loop runs inside a call. One read, write
// or drain at a time; the coroutine that started it co_awaits its end.
class TimedStream : public QObject {
    Q_OBJECT

public:
    enum class End {
        Complete, // the bytes asked for are in (or written)
        IntervalElapsed, // bytes came, then the line fell silent
        TotalElapsed, // the whole time allowed passed
        Aborted, // abort(): the operator disconnected or the reading stops
        Closed, // the device closed (or failed) under the wait
        Busy, // another read or write already waits on the stream
    };

    // How a read, write or drain ended, and the bytes it put into the buffer
    // (a read) or threw away (a drain).
    struct Ended {
        End end = End::Aborted;
        std::size_t bytes = 0;
    };

    // The read's limits: at the latest `totalMs` after it began, and
    // `intervalMs` after a byte that no other follows.
    struct ReadLimits {
        int totalMs = 0;
        int intervalMs = 0;
    };

    // How many bytes the frame being read needs, judged on the bytes in so far
    // (at most the buffer's size; 0 when the bytes say nothing yet).
    using FrameLength = std::size_t (*)(std::span<const std::uint8_t> received);

    explicit TimedStream(ByteChannel& device);

    bool idle() const { return state_ == State::Idle; }
    void discardInput() { device_.discardInput(); }

    // Writes `bytes`, waiting at most `timeoutMs` for them to leave.
    Waiter<Ended>::Awaiter write(std::span<const std::uint8_t> bytes, int timeoutMs);
    // Reads into `buffer` until it is full (or `frameLength` says the frame
    // ended sooner), the interval passes after a byte, or the total time.
    Waiter<Ended>::Awaiter read(std::span<std::uint8_t> buffer, ReadLimits limits, FrameLength frameLength = nullptr);
    // Reads and throws away until the line has been silent for `quietMs`, at most `limitMs`.
    Waiter<Ended>::Awaiter drain(int quietMs, int limitMs);

    // Ends the wait under way with Aborted, also one that has just ended but
    // whose coroutine has not gone on yet: the abort wins over what came.
    void abort();
    // Resumes now a wait that an abort ended; only while the stream's owner is destroyed.
    void settleNow() { done_.settleNow(); }

private:
    enum class State { Idle, Writing, Reading, Draining };

    void onReadyRead();
    void onBytesWritten();
    void onClosing();
    void onIntervalElapsed();
    void onTotalElapsed();
    void takeBytes();
    void finish(End end);
    Waiter<Ended>::Awaiter begin(State state);

    ByteChannel& device_;
    DeadlineTimer interval_ { [this] { onIntervalElapsed(); } };
    DeadlineTimer total_ { [this] { onTotalElapsed(); } };
    State state_ = State::Idle;
    Waiter<Ended> done_ { Ended { End::Aborted, 0 } };

    std::span<std::uint8_t> buffer_;
    std::size_t received_ = 0;
    std::size_t drained_ = 0;
    FrameLength frameLength_ = nullptr;
    int intervalMs_ = 0;
};
