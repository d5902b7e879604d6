#include "link/ModemDialogue.h"

#include "link/ModemAnswer.h"

#include <array>

namespace {

std::span<const std::uint8_t> bytesOf(const QByteArray& bytes)
{
    return { reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()) };
}

} // namespace

ModemDialogue::ModemDialogue(SerialLine& line, FrameObservers& observers)
    : line_(line)
    , observers_(observers)
{
}

void ModemDialogue::abort()
{
    line_.stream().abort();
    guard_.abort();
}

Task<TimedStream::End> ModemDialogue::send(QByteArray command, SerialTimeouts timeouts)
{
    line_.discardInput();
    observers_.tell(FrameDirection::Sent, LinkKind::Serial, FrameFormat::ModemText, bytesOf(command));
    co_return co_await line_.stream().write(bytesOf(command), timeouts.writeTotalFor(static_cast<int>(command.size())));
}

Task<DialResult> ModemDialogue::dial(QByteArray command, SerialTimeouts timeouts)
{
    if (!line_.isOpen()) co_return DialResult { DialEnd::NotConnected, {} };
    TimedStream& stream = line_.stream();
    if (!stream.idle()) co_return DialResult { DialEnd::Busy, {} };

    dialing_ = true;
    const DialResult result = co_await collectAnswer(std::move(command), timeouts);
    dialing_ = false;
    co_return result;
}

Task<DialResult> ModemDialogue::collectAnswer(QByteArray command, SerialTimeouts timeouts)
{
    TimedStream& stream = line_.stream();
    const TimedStream::End sent = co_await send(command, timeouts);
    if (sent == TimedStream::End::Aborted) co_return DialResult { DialEnd::Aborted, {} };
    if (sent == TimedStream::End::Closed) co_return DialResult { DialEnd::LineLost, {} };

    std::array<std::uint8_t, kDialReplyCapacity> reply {};
    std::size_t received = 0;
    for (;;) {
        const std::size_t wanted = std::min<std::size_t>(kDialReadChunk, reply.size() - received);
        const TimedStream::End end = co_await stream.read(std::span(reply.data() + received, wanted),
            { timeouts.readTotalFor(static_cast<int>(wanted)), timeouts.readIntervalMs });
        // The operator's abort wins over bytes that came with it.
        if (end == TimedStream::End::Aborted) co_return DialResult { DialEnd::Aborted, {} };
        if (end == TimedStream::End::Closed) co_return DialResult { DialEnd::LineLost, {} };
        received += stream.received();
        const bool lineEnded = received >= 3 && reply[received - 2] == '\r' && reply[received - 1] == '\n';
        // A full buffer without a line end is judged as it stands: no byte may go beyond it.
        if (lineEnded || received == reply.size()) break;
        // Nothing yet: the modem is still dialling; each read waited the line's time-outs.
    }
    const QByteArray answer(reinterpret_cast<const char*>(reply.data()), static_cast<qsizetype>(received));
    observers_.tell(FrameDirection::Received, LinkKind::Serial, FrameFormat::ModemText, bytesOf(answer));
    co_return DialResult { DialEnd::Answered, answer };
}

Task<bool> ModemDialogue::acknowledged(SerialTimeouts timeouts)
{
    constexpr int kAnswerLength = 6;
    std::array<std::uint8_t, kAnswerLength> answer {};
    TimedStream& stream = line_.stream();
    const TimedStream::End end
        = co_await stream.read(answer, { timeouts.readTotalFor(kAnswerLength), timeouts.readIntervalMs });
    const std::size_t received = stream.received();
    if (received > 0)
        observers_.tell(FrameDirection::Received, LinkKind::Serial, FrameFormat::ModemText, { answer.data(), received });
    if (end == TimedStream::End::Aborted || end == TimedStream::End::Closed) co_return false;
    co_return received == kAnswerLength
        && ModemAnsweredOk(QByteArrayView(reinterpret_cast<const char*>(answer.data()), qsizetype(received)));
}

Task<void> ModemDialogue::hangUp(int guardTimeMs, SerialTimeouts timeouts, std::function<void(ModemHangUpStep)> told)
{
    const auto ended = [](TimedStream::End end) {
        return end == TimedStream::End::Aborted || end == TimedStream::End::Closed || end == TimedStream::End::Busy;
    };
    if (!line_.stream().idle()) co_return;
    const bool silentBefore = co_await guard_.wait(guardTimeMs);
    if (!silentBefore || !line_.isOpen()) co_return;
    const TimedStream::End escaped = co_await send(QByteArrayLiteral("+++"), timeouts);
    if (ended(escaped)) co_return;
    const bool silentAfter = co_await guard_.wait(guardTimeMs);
    if (!silentAfter || !line_.isOpen()) co_return;
    const bool inCommandMode = co_await acknowledged(timeouts);
    if (!inCommandMode) co_return;
    told(ModemHangUpStep::CommandMode);
    const TimedStream::End hangUpSent = co_await send(QByteArrayLiteral("ATH\r"), timeouts);
    if (ended(hangUpSent)) co_return;
    const bool hungUp = co_await acknowledged(timeouts);
    if (hungUp) told(ModemHangUpStep::Disconnected);
}
