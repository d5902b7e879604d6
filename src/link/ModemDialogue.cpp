// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/ModemDialogue.h"

#include "link/ModemAnswer.h"

#include <array>

namespace {

std::span<const std::uint8_t> bytesOf(const QByteArray& bytes)
{
    return { reinterpret_cast<const std::uint8_t*>(bytes.constData()), static_cast<std::size_t>(bytes.size()) };
}

bool LineWaitEnded(TimedStream::End end)
{
    return end == TimedStream::End::Aborted || end == TimedStream::End::Closed || end == TimedStream::End::Busy;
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
    const TimedStream::Ended sent
        = co_await line_.stream().write(bytesOf(command), timeouts.writeTotalFor(static_cast<int>(command.size())));
    co_return sent.end;
}

Task<DialResult> ModemDialogue::dial(QByteArray command, SerialTimeouts timeouts)
{
    if (!line_.isOpen()) co_return DialResult { DialEnd::NotConnected, {} };
    TimedStream& stream = line_.stream();
    if (!stream.idle()) co_return DialResult { DialEnd::Busy, {} };

    dialing_ = true;
    // From the first byte of the command on, the modem may be dialling: whatever ends
    // the wait, the call is ended by hangUp().
    call_ = ModemCall::Dialling;
    const DialResult result = co_await collectAnswer(std::move(command), timeouts);
    dialing_ = false;
    if (result.end == DialEnd::Answered) {
        const ModemVerdict verdict = JudgeModemAnswer(result.answer);
        // An answer with no word we know may be the echo alone: the modem may still dial.
        if (verdict.recognised) call_ = verdict.connected ? ModemCall::Connected : ModemCall::Refused;
    }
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
        const TimedStream::Ended read = co_await stream.read(std::span(reply.data() + received, wanted),
            { timeouts.readTotalFor(static_cast<int>(wanted)), timeouts.readIntervalMs });
        // The operator's abort wins over bytes that came with it.
        if (read.end == TimedStream::End::Aborted) co_return DialResult { DialEnd::Aborted, {} };
        if (read.end == TimedStream::End::Closed) co_return DialResult { DialEnd::LineLost, {} };
        received += read.bytes;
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
    const TimedStream::Ended read
        = co_await line_.stream().read(answer, { timeouts.readTotalFor(kAnswerLength), timeouts.readIntervalMs });
    if (read.bytes > 0)
        observers_.tell(FrameDirection::Received, LinkKind::Serial, FrameFormat::ModemText, { answer.data(), read.bytes });
    if (read.end == TimedStream::End::Aborted || read.end == TimedStream::End::Closed) co_return false;
    co_return read.bytes == kAnswerLength
        && ModemAnsweredOk(QByteArrayView(reinterpret_cast<const char*>(answer.data()), qsizetype(read.bytes)));
}

Task<bool> ModemDialogue::escapeAcknowledged(SerialTimeouts timeouts)
{
    if (co_await acknowledged(timeouts)) co_return true;
    // A reply of the far end still under way when the escape went out comes
    // before the modem's "OK": what follows it, until the line falls quiet, is looked at too.
    std::array<std::uint8_t, kDialReplyCapacity> rest {};
    const TimedStream::Ended read = co_await line_.stream().read(
        rest, { timeouts.readTotalFor(static_cast<int>(rest.size())), timeouts.readIntervalMs });
    if (read.bytes > 0)
        observers_.tell(FrameDirection::Received, LinkKind::Serial, FrameFormat::ModemText, { rest.data(), read.bytes });
    if (read.end == TimedStream::End::Aborted || read.end == TimedStream::End::Closed) co_return false;
    co_return ModemAnsweredOk(QByteArrayView(reinterpret_cast<const char*>(rest.data()), qsizetype(read.bytes)));
}

Task<std::optional<QByteArray>> ModemDialogue::stopDialling(int answerWaitMs, SerialTimeouts timeouts)
{
    // Any character stops a modem that dials; it then reports how the call ended.
    const TimedStream::End stopped = co_await send(QByteArrayLiteral("\r"), timeouts);
    if (LineWaitEnded(stopped)) co_return std::nullopt;
    std::array<std::uint8_t, kDialReplyCapacity> answer {};
    const TimedStream::Ended read
        = co_await line_.stream().read(answer, { answerWaitMs, std::min(answerWaitMs, timeouts.readIntervalMs) });
    if (read.bytes > 0)
        observers_.tell(FrameDirection::Received, LinkKind::Serial, FrameFormat::ModemText, { answer.data(), read.bytes });
    if (read.end == TimedStream::End::Aborted || read.end == TimedStream::End::Closed) co_return std::nullopt;
    co_return QByteArray(reinterpret_cast<const char*>(answer.data()), static_cast<qsizetype>(read.bytes));
}

Task<void> ModemDialogue::escapeToCommandMode(
    int guardTimeMs, SerialTimeouts timeouts, std::function<void(ModemHangUpStep)>& told)
{
    // The silence before the escape is also the line's: a late reply to an
    // exchange given up on comes and goes first, so the modem's "OK" is what
    // the answer read finds.
    const TimedStream::Ended quiet
        = co_await line_.stream().drain(guardTimeMs, guardTimeMs + timeouts.readTotalConstantMs);
    if (quiet.end == TimedStream::End::Aborted || quiet.end == TimedStream::End::Closed || !line_.isOpen()) co_return;
    if (LineWaitEnded(co_await send(QByteArrayLiteral("+++"), timeouts))) co_return;
    const bool silentAfter = co_await guard_.wait(guardTimeMs);
    if (!silentAfter || !line_.isOpen()) co_return;
    if (!co_await escapeAcknowledged(timeouts)) co_return;
    told(ModemHangUpStep::CommandMode);
    call_ = ModemCall::Refused; // in command mode: ATH follows
}

Task<bool> ModemDialogue::sendHangUp(SerialTimeouts timeouts, std::function<void(ModemHangUpStep)>& told)
{
    if (!line_.isOpen()) co_return false;
    const TimedStream::End sent = co_await send(QByteArrayLiteral("ATH\r"), timeouts);
    if (LineWaitEnded(sent)) co_return false;
    if (!co_await acknowledged(timeouts)) co_return false;
    call_ = ModemCall::None;
    told(ModemHangUpStep::Disconnected);
    co_return true;
}

Task<void> ModemDialogue::hangUp(int guardTimeMs, SerialTimeouts timeouts, std::function<void(ModemHangUpStep)> told)
{
    if (!line_.stream().idle() || !line_.isOpen()) co_return;
    if (call_ == ModemCall::Dialling) {
        const std::optional<QByteArray> answer = co_await stopDialling(guardTimeMs, timeouts);
        if (!answer) co_return;
        // The call came up just as we gave up on it: it is ended as any call on line.
        call_ = JudgeModemAnswer(*answer).connected ? ModemCall::Connected : ModemCall::Refused;
        if (call_ == ModemCall::Refused) {
            if (co_await sendHangUp(timeouts, told)) co_return;
            // No "OK": the modem went on line unseen and took the command as data.
            call_ = ModemCall::Connected;
        }
    }
    if (call_ == ModemCall::None || call_ == ModemCall::Connected) {
        // On line the modem passes every byte to the far end: the escape, framed by silence, brings it back.
        co_await escapeToCommandMode(guardTimeMs, timeouts, told);
        if (call_ != ModemCall::Refused) co_return;
    }
    co_await sendHangUp(timeouts, told);
}
