// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/RtuTransport.h"

#include "link/RtuFrame.h"

#include <algorithm>

namespace {

// An exception reply is address, function with its high bit, code and CRC,
// whatever the request asked for.
std::size_t RtuReplyFrameLength(std::span<const std::uint8_t> received)
{
    // Given the bytes received so far, this stops the read at five bytes once the second byte
    // carries the exception flag; otherwise it returns 0 and sets no length.
    if (received.size() >= 2 && (received[1] & Modbus::ExceptionFlag)) return ExceptionReplyLength;
    return 0;
}

} // namespace

RtuTransport::RtuTransport(LinkKind kind, ByteChannel& channel, FrameObservers& observers, ProgressSink progress)
    : kind_(kind)
    , channel_(channel)
    , observers_(observers)
    , progress_(std::move(progress))
{
}

Task<ExchangeResult> RtuTransport::exchange(std::span<const std::uint8_t> requestPdu, int expectedReplyPduLength)
{
    // The request and reply buffers allow one exchange at a time (and the
    // modem's dialogue shares the line): a second one touches nothing.
    if (!channel_.stream().idle()) co_return ExchangeResult { ExchangeError::Busy, {} };
    // The address in front and two CRC bytes behind need three bytes beyond the PDU, so 253 PDU
    // bytes is the most that passes: 253 + 3 = 256.
    if (requestPdu.empty() || requestPdu.size() + 3 > request_.size())
        co_return ExchangeResult { ExchangeError::BadRequest, {} };
    // The PDU goes in at offset 1, leaving offset 0 for the address that FrameRtuRequest writes.
    std::copy(requestPdu.begin(), requestPdu.end(), request_.begin() + 1);
    const int frameLength = FrameRtuRequest(request_, address_, static_cast<int>(requestPdu.size()));
    if (frameLength == 0) co_return ExchangeResult { ExchangeError::BadRequest, {} };
    const std::span<const std::uint8_t> request(request_.data(), static_cast<std::size_t>(frameLength));
    // The reply frame is the PDU plus address and CRC, kept between 3 and the buffer size: an
    // expected PDU of 5 gives 8, and a negative one gives 3.
    const std::size_t expectedFrame = std::clamp<std::size_t>(
        static_cast<std::size_t>(std::max(expectedReplyPduLength, 0)) + 3, 3, reply_.size());

    // Counting interruptions instead of keeping a flag needs no reset; any interrupt() after this
    // point, even during a co_await, makes interrupted() true for this exchange.
    const std::uint64_t interruptionsBefore = interruptions_;
    const auto interrupted = [&] { return interruptions_ != interruptionsBefore; };
    progress_({ LinkProgress::Step::Cleared });
    if (!channel_.isOpen())
        co_return ExchangeResult { channel_.lost() ? ExchangeError::LineLost : ExchangeError::NotConnected, {} };
    TimedStream& stream = channel_.stream();

    if (lineQuietNeeded_) {
        // The last request may still be answered: let that reply come and go first.
        const TimedStream::Ended quiet
            = co_await stream.drain(timeouts_.readIntervalMs, timeouts_.readIntervalMs + timeouts_.readTotalConstantMs);
        // drained_ adds up across all exchanges for bytesDrained().
        drained_ += quiet.bytes;
        if (quiet.end == TimedStream::End::Aborted || interrupted())
            co_return ExchangeResult { ExchangeError::Interrupted, {} };
        if (quiet.end == TimedStream::End::Closed) co_return ExchangeResult { closedError(), {} };
        // Only a drain that was neither aborted nor closed clears the flag, so after a failed
        // drain the next exchange drains again.
        lineQuietNeeded_ = false;
    }

    progress_({ LinkProgress::Step::Sending });
    // interrupted() is checked again after each progress report and each wait, so an interruption
    // at any of these points ends the exchange before the next step.
    if (interrupted()) co_return ExchangeResult { ExchangeError::Interrupted, {} };
    // Whatever came before the request went out answers no request of ours.
    stream.discardInput();
    observers_.tell(FrameDirection::Sent, kind_, FrameFormat::Rtu, request);
    // With the standard time-outs an 8-byte frame gets 100 + 10 * 8 = 180 ms to go out.
    const TimedStream::Ended written = co_await stream.write(request, timeouts_.writeTotalFor(frameLength));
    if (written.end == TimedStream::End::Aborted || interrupted())
        co_return ExchangeResult { ExchangeError::Interrupted, {} };
    if (written.end == TimedStream::End::Closed) co_return ExchangeResult { closedError(), {} };

    progress_({ LinkProgress::Step::Waiting });
    if (interrupted()) co_return ExchangeResult { ExchangeError::Interrupted, {} };
    // With the standard time-outs an 8-byte expected frame gets 2000 + 200 * 8 = 3600 ms in total
    // and 1000 ms of silence after each byte.
    const TimedStream::Ended read = co_await stream.read(std::span(reply_.data(), expectedFrame),
        { timeouts_.readTotalFor(static_cast<int>(expectedFrame)), timeouts_.readIntervalMs }, RtuReplyFrameLength);
    const std::span<const std::uint8_t> frame(reply_.data(), read.bytes);
    progress_({ LinkProgress::Step::Received, static_cast<int>(frame.size()) });
    // Observers see the received bytes even when the read then counts as interrupted or closed.
    if (!frame.empty()) observers_.tell(FrameDirection::Received, kind_, FrameFormat::Rtu, frame);

    if (read.end == TimedStream::End::Aborted || interrupted())
        co_return ExchangeResult { ExchangeError::Interrupted, {} };
    if (read.end == TimedStream::End::Closed) co_return ExchangeResult { closedError(), {} };

    ExchangeError error = ExchangeError::None;
    switch (CheckRtuReply(frame)) {
    case RtuReplyStatus::NoAnswer:
        observers_.tell(FrameDirection::Unanswered, kind_, FrameFormat::Rtu, {});
        error = ExchangeError::NoAnswer;
        break;
    case RtuReplyStatus::CrcError:
        error = ExchangeError::CrcError;
        break;
    case RtuReplyStatus::Ok:
        // Another device on the bus answered: the instrument itself did not.
        if (frame[0] != address_) error = ExchangeError::NoAnswer;
        break;
    }
    // Each failed check marks the line for draining, because a late or garbled reply may still be
    // arriving; interrupted and closed exchanges return earlier without setting it.
    if (error != ExchangeError::None) {
        lineQuietNeeded_ = true;
        co_return ExchangeResult { error, {} };
    }
    // The PDU drops the address byte and the two CRC bytes, so an 8-byte frame yields 5 PDU bytes;
    // it is a view into reply_, which the next exchange overwrites.
    co_return ExchangeResult { ExchangeError::None, frame.subspan(1, frame.size() - 3) };
}
