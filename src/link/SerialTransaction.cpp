#include "link/SerialTransaction.h"

#include "link/RtuFrame.h"

#include <algorithm>

int SerialTransaction(SerialLine& port, std::span<const std::uint8_t> request, std::span<std::uint8_t> reply,
    const ProgressText& progress)
{
    progress(QString());
    if (!port.isOpen()) return 0;
    progress(QStringLiteral("Передача запроса"));
    port.purge();
    port.write(request.data(), static_cast<int>(request.size()));
    progress(QStringLiteral("Ожидание ответа"));
    const int received = port.read(reply.data(), static_cast<int>(reply.size()));
    progress(QStringLiteral("Принято %1 байт").arg(received));
    return received;
}

SerialExchange::SerialExchange(
    SerialLine& port, FrameBuffers buffers, const std::int32_t& netAddr, ProgressText progress)
    : port_(port)
    , buffers_(buffers)
    , netAddr_(netAddr)
    , progress_(std::move(progress))
{
}

ExchangeResult SerialExchange::exchange(int pduLength, int expectedReplyFrameLength)
{
    auto& tx = buffers_.TxFrame;
    auto& rx = buffers_.RxFrame;
    const int frameLength = FrameRtuRequest(tx, static_cast<std::uint8_t>(netAddr_ & 0xFF), pduLength);
    if (frameLength == 0) return { ExchangeOutcome::Failed, {} };
    buffers_.TxLength = frameLength;
    buffers_.RxLength = std::clamp(expectedReplyFrameLength, 0, static_cast<int>(rx.size()));

    const int received = SerialTransaction(port_, std::span(tx.data(), static_cast<std::size_t>(frameLength)),
        std::span(rx.data(), static_cast<std::size_t>(buffers_.RxLength)), progress_);
    buffers_.RxLength = received;
    if (port_.interrupted()) return { ExchangeOutcome::Interrupted, {} };

    const std::span<const std::uint8_t> frame(rx.data(), static_cast<std::size_t>(received));
    switch (CheckRtuReply(frame)) {
    case RtuReplyStatus::NoAnswer:
        return { ExchangeOutcome::NoAnswer, {} };
    case RtuReplyStatus::CrcError:
        return { ExchangeOutcome::CrcError, {} };
    case RtuReplyStatus::Ok:
        break;
    }
    return { ExchangeOutcome::Ok, frame.subspan(1, frame.size() - 3) };
}
