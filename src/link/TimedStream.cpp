// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/TimedStream.h"

#include <algorithm>
#include <array>

// Every wait this stream runs is driven by these three signals of the channel's device: arrivals
// feed a read or a drain, written bytes end a write, and closing ends any wait.
TimedStream::TimedStream(ByteChannel& device)
    : device_(device)
{
    connect(&device_.io(), &QIODevice::readyRead, this, &TimedStream::onReadyRead);
    connect(&device_.io(), &QIODevice::bytesWritten, this, &TimedStream::onBytesWritten);
    connect(&device_.io(), &QIODevice::aboutToClose, this, &TimedStream::onClosing);
}

// There is one Waiter for all operations, armed anew here; only one operation runs at a time.
Waiter<TimedStream::Ended>::Awaiter TimedStream::begin(State state)
{
    state_ = state;
    done_.reset();
    return done_.wait();
}

Waiter<TimedStream::Ended>::Awaiter TimedStream::write(std::span<const std::uint8_t> bytes, int timeoutMs)
{
    // An operation already running makes this one end at once with Busy; the running one is left
    // untouched.
    if (state_ != State::Idle) return done_.ready({ End::Busy, 0 });
    if (!device_.io().isOpen()) return done_.ready({ End::Closed, 0 });
    auto awaiter = begin(State::Writing);
    // Most requests go to the driver at once and need no trip through the
    // event loop before the reply is read.
    const qint64 handed = device_.send(bytes);
    // Nothing was taken (0), or the channel refused (-1): the wait ends at once, Closed if the
    // device has shut, otherwise Complete with nothing written.
    if (handed <= 0) {
        finish(device_.io().isOpen() ? End::Complete : End::Closed);
        return awaiter;
    }
    // state_ is checked again in case the send ended the wait through onClosing. With nothing
    // queued, the write is already done; otherwise the total timer bounds the wait for
    // bytesWritten to empty the queue.
    if (state_ == State::Writing && device_.io().bytesToWrite() == 0) finish(End::Complete);
    if (state_ == State::Writing) total_.start(std::max(timeoutMs, 0));
    return awaiter;
}

Waiter<TimedStream::Ended>::Awaiter TimedStream::read(
    std::span<std::uint8_t> buffer, ReadLimits limits, FrameLength frameLength)
{
    if (state_ != State::Idle) return done_.ready({ End::Busy, 0 });
    received_ = 0;
    buffer_ = buffer;
    frameLength_ = frameLength;
    intervalMs_ = std::max(limits.intervalMs, 0);
    if (!device_.io().isOpen()) return done_.ready({ End::Closed, 0 });
    auto awaiter = begin(State::Reading);
    // The interval timer starts only once a byte arrives (in takeBytes), so the wait for the first
    // byte is bounded by totalMs alone.
    total_.start(std::max(limits.totalMs, 0));
    // Bytes that came while nobody read are the reply's first ones.
    takeBytes();
    return awaiter;
}

Waiter<TimedStream::Ended>::Awaiter TimedStream::drain(int quietMs, int limitMs)
{
    if (state_ != State::Idle) return done_.ready({ End::Busy, 0 });
    drained_ = 0;
    intervalMs_ = std::max(quietMs, 0);
    if (!device_.io().isOpen()) return done_.ready({ End::Closed, 0 });
    auto awaiter = begin(State::Draining);
    total_.start(std::max(limitMs, 0));
    // Unlike a read, a drain starts its quiet interval at once: a line that stays silent for
    // quietMs completes the drain.
    interval_.start(intervalMs_);
    takeBytes();
    return awaiter;
}

void TimedStream::onReadyRead()
{
    if (state_ == State::Reading || state_ == State::Draining) takeBytes();
}

void TimedStream::takeBytes()
{
    // A device closed under the wait ends it through aboutToClose; it is not read.
    if (!device_.io().isOpen()) return;
    if (state_ == State::Draining) {
        // Drained bytes are only counted and thrown away, 256 at a time, until the device has none
        // left.
        std::array<char, 256> scrap;
        qint64 got = 0;
        bool any = false;
        while ((got = device_.io().read(scrap.data(), scrap.size())) > 0) {
            drained_ += static_cast<std::size_t>(got);
            any = true;
        }
        if (any) interval_.start(intervalMs_);
        return;
    }
    // The buffer's size, narrowed once frameLength_ can tell the frame's size from the bytes held;
    // 0 from it means not known yet.
    std::size_t wanted = buffer_.size();
    if (frameLength_) {
        if (const std::size_t known = frameLength_(buffer_.first(received_)); known > 0)
            wanted = std::min(wanted, known);
    }
    bool any = false;
    while (received_ < wanted) {
        const qint64 got = device_.io().read(
            reinterpret_cast<char*>(buffer_.data() + received_), static_cast<qint64>(wanted - received_));
        if (got <= 0) break;
        received_ += static_cast<std::size_t>(got);
        any = true;
        // The first bytes may tell that the frame is shorter than asked for (an exception reply).
        if (frameLength_) {
            if (const std::size_t known = frameLength_(buffer_.first(received_)); known > 0)
                wanted = std::min(buffer_.size(), std::max(known, received_));
        }
    }
    if (received_ >= wanted) {
        finish(End::Complete);
        return;
    }
    if (any) interval_.start(intervalMs_);
}

void TimedStream::onIntervalElapsed()
{
    if (state_ != State::Reading && state_ != State::Draining) return;
    // Bytes the system holds already arrived within the interval: they restart it.
    const std::size_t before = state_ == State::Reading ? received_ : drained_;
    device_.takeWaitingBytes();
    takeBytes();
    // The bytes just taken may have completed the read.
    if (state_ == State::Idle) return;
    const std::size_t after = state_ == State::Reading ? received_ : drained_;
    if (after != before) return;
    // A quiet line is the goal of a drain (Complete); for a read, it means the reply stopped
    // short.
    finish(state_ == State::Draining ? End::Complete : End::IntervalElapsed);
}

void TimedStream::onTotalElapsed()
{
    if (state_ == State::Reading || state_ == State::Draining) {
        device_.takeWaitingBytes();
        takeBytes();
    }
    // If the last bytes completed the read, finish already ran, and this call returns at once
    // because the state is Idle.
    finish(End::TotalElapsed);
}

void TimedStream::onBytesWritten()
{
    if (state_ == State::Writing && device_.io().bytesToWrite() == 0) finish(End::Complete);
}

void TimedStream::onClosing()
{
    // The wait's coroutine goes on from the event loop, by which time whoever
    // watches the line has heard why it closed.
    finish(End::Closed);
}

void TimedStream::abort()
{
    if (state_ != State::Idle) {
        finish(End::Aborted);
        return;
    }
    done_.overrule({ End::Aborted, 0 });
}

void TimedStream::finish(End end)
{
    if (state_ == State::Idle) return;
    // The state goes Idle before the waiter is completed, so a second finish returns at once, and
    // the operation after this one does not get Busy.
    const State ending = std::exchange(state_, State::Idle);
    interval_.stop();
    total_.stop();
    std::size_t bytes = 0;
    // A write always reports 0 bytes; a read or a drain reports its count.
    if (ending == State::Reading) bytes = received_;
    if (ending == State::Draining) bytes = drained_;
    done_.complete({ end, bytes });
}
