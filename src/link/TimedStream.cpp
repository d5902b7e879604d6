#include "link/TimedStream.h"

#include <algorithm>
#include <array>

TimedStream::TimedStream(ByteChannel& device)
    : device_(device)
{
    // A coarse timer may fire a little early; the line's time-outs must last at least as long as asked.
    for (QTimer* timer : { &interval_, &total_ }) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&device_.io(), &QIODevice::readyRead, this, &TimedStream::onReadyRead);
    connect(&device_.io(), &QIODevice::bytesWritten, this, &TimedStream::onBytesWritten);
    connect(&device_.io(), &QIODevice::aboutToClose, this, &TimedStream::onClosing);
    connect(&interval_, &QTimer::timeout, this,
        [this] { finish(state_ == State::Draining ? End::Complete : End::IntervalElapsed); });
    connect(&total_, &QTimer::timeout, this, [this] { finish(End::TotalElapsed); });
}

Waiter<TimedStream::End>::Awaiter TimedStream::begin(State state)
{
    state_ = state;
    ++waitsBegun_;
    done_.reset();
    return done_.wait();
}

Waiter<TimedStream::End>::Awaiter TimedStream::write(std::span<const std::uint8_t> bytes, int timeoutMs)
{
    if (state_ != State::Idle) return done_.ready(End::Busy);
    if (!device_.io().isOpen()) return done_.ready(End::Closed);
    auto awaiter = begin(State::Writing);
    const qint64 handed
        = device_.io().write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    if (handed <= 0) {
        finish(device_.io().isOpen() ? End::Complete : End::Closed);
        return awaiter;
    }
    // Hands the bytes to the driver now: most requests then need no trip
    // through the event loop before the reply is read.
    device_.flushNow();
    if (state_ == State::Writing && device_.io().bytesToWrite() == 0) finish(End::Complete);
    if (state_ == State::Writing) total_.start(std::max(timeoutMs, 0));
    return awaiter;
}

Waiter<TimedStream::End>::Awaiter TimedStream::read(
    std::span<std::uint8_t> buffer, ReadLimits limits, FrameLength frameLength)
{
    if (state_ != State::Idle) return done_.ready(End::Busy);
    received_ = 0;
    buffer_ = buffer;
    frameLength_ = frameLength;
    intervalMs_ = std::max(limits.intervalMs, 0);
    if (!device_.io().isOpen()) return done_.ready(End::Closed);
    auto awaiter = begin(State::Reading);
    total_.start(std::max(limits.totalMs, 0));
    // Bytes that came while nobody read are the reply's first ones.
    takeBytes();
    return awaiter;
}

Waiter<TimedStream::End>::Awaiter TimedStream::drain(int quietMs, int limitMs)
{
    if (state_ != State::Idle) return done_.ready(End::Busy);
    drained_ = 0;
    intervalMs_ = std::max(quietMs, 0);
    if (!device_.io().isOpen()) return done_.ready(End::Closed);
    auto awaiter = begin(State::Draining);
    total_.start(std::max(limitMs, 0));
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

void TimedStream::onBytesWritten()
{
    if (state_ == State::Writing && device_.io().bytesToWrite() == 0) finish(End::Complete);
}

void TimedStream::onClosing()
{
    if (state_ == State::Idle) return;
    if (!device_.lost()) {
        finish(End::Closed); // our own closing
        return;
    }
    // A device that failed: the wait ends from the event loop, once whoever
    // watches the line has heard why it closed.
    QTimer::singleShot(0, this, [this, wait = waitsBegun_] {
        if (wait == waitsBegun_) finish(End::Closed);
    });
}

void TimedStream::finish(End end)
{
    if (state_ == State::Idle) return;
    interval_.stop();
    total_.stop();
    state_ = State::Idle;
    done_.complete(end);
}
