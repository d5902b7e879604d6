#include "sim/RtuServer.h"

#include "link/Crc16.h"
#include "sim/FaultPlan.h"
#include "sim/Instrument.h"
#include "sim/RequestHandler.h"

#include <QTimer>

namespace sim {

RtuServer::RtuServer(Instrument& instrument, const FaultPlan& faults, int silenceGapMs, QObject* parent)
    : QObject(parent)
    , instrument_(instrument)
    , faults_(faults)
    , framer_(silenceGapMs)
{
    connect(&framer_, &RtuFramer::frameReady, this, &RtuServer::answer);
}

void RtuServer::receive(const QByteArray& bytes)
{
    framer_.feed(bytes);
}

void RtuServer::answer(const QByteArray& frame)
{
    // Damaged frames and frames for other instruments on the bus get no answer, as on a real line.
    if (frame.size() < 4 || frame.size() > RtuFrameCutter::kMaxFrame) return;
    if (Crc16(
            std::span(reinterpret_cast<const std::uint8_t*>(frame.constData()), static_cast<std::size_t>(frame.size())))
        != 0)
        return;
    if (static_cast<std::uint8_t>(frame[0]) != instrument_.networkAddress()) return;

    const QByteArray request = frame.mid(1, frame.size() - 3);
    const QByteArray reply = faults_.withInjectedException(request, HandleRequest(instrument_, request));
    const std::uint64_t ordinal = ++replyOrdinal_;
    if (FaultPlan::hits(faults_.dropEvery, ordinal)) return;

    QByteArray out(reply.size() + 3, '\0');
    out[0] = frame[0];
    std::copy(reply.begin(), reply.end(), out.begin() + 1);
    const bool framed
        = AppendCrc16(std::span(reinterpret_cast<std::uint8_t*>(out.data()), static_cast<std::size_t>(out.size())),
            static_cast<std::size_t>(reply.size() + 1));
    if (!framed) return;
    if (FaultPlan::hits(faults_.corruptCrcEvery, ordinal))
        out[out.size() - 1] = static_cast<char>(out[out.size() - 1] ^ 0x5A);

    if (faults_.replyDelayMs > 0)
        QTimer::singleShot(faults_.replyDelayMs, this, [this, out] { emit transmit(out); });
    else
        emit transmit(out);
}

} // namespace sim
