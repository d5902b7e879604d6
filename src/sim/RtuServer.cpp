// SPDX-License-Identifier: GPL-3.0-or-later
#include "sim/RtuServer.h"

#include "link/Crc16.h"
#include "sim/FaultPlan.h"
#include "sim/Meter.h"
#include "sim/ReplyDelivery.h"
#include "sim/RequestHandler.h"

namespace sim {

namespace {

// At least address, function and two CRC bytes (4), at most 256, and the CRC must hold.
bool IntactFrame(const QByteArray& frame)
{
    return frame.size() >= 4 && frame.size() <= RtuFrameCutter::kMaxFrame
        && Crc16(std::span(
               reinterpret_cast<const std::uint8_t*>(frame.constData()), static_cast<std::size_t>(frame.size())))
        == 0;
}

} // namespace

RtuServer::RtuServer(
    MeterGroup& meters, const FaultPlan& faults, int silenceGapMs, int incompleteGapMs, QObject* parent)
    : QObject(parent)
    , meters_(meters)
    , faults_(faults)
    , framer_(silenceGapMs, incompleteGapMs)
{
    connect(&framer_, &RtuFramer::frameReady, this, &RtuServer::takeFrame);
}

void RtuServer::receive(const QByteArray& bytes)
{
    framer_.feed(bytes);
}

void RtuServer::takeFrame(const QByteArray& frame)
{
    // With no reply owed, the frame is answered at once.
    if (!busy_) {
        answer(frame);
        return;
    }
    // Only intact frames count as overlaps for the instrument they address; damaged ones are still
    // queued and counted as bad frames when their turn comes.
    if (IntactFrame(frame)) {
        if (Meter* meter = meters_.forAddress(static_cast<std::uint8_t>(frame[0]))) ++meter->stats.overlaps;
    }
    // A client that keeps sending into a late reply cannot fill memory: beyond a few, requests are lost.
    if (waiting_.size() < kMaxWaiting) waiting_.push_back(frame);
}

void RtuServer::answer(const QByteArray& frame)
{
    // Damaged frames and frames for other instruments on the bus get no answer, as on a real line.
    if (!IntactFrame(frame)) {
        ++meters_.stats().badFrames;
        return;
    }
    Meter* meter = meters_.forAddress(static_cast<std::uint8_t>(frame[0]));
    // An address with no instrument is another device on the bus: no answer and no count.
    if (!meter) return;
    if (meter->isSilent(faults_)) {
        ++meter->stats.silenced;
        return;
    }
    MeterStats& stats = meter->stats;
    ++stats.requests;

    // The address byte and the two CRC bytes are stripped: an 8-byte read frame gives a 5-byte
    // PDU.
    const QByteArray request = frame.mid(1, frame.size() - 3);
    QByteArray reply = HandleRequest(meter->instrument, request);
    // The handler has already run, so an injected exception replaces only the reply, and a write
    // still takes effect.
    if (faults_.injectsException(request)) {
        reply
            = ExceptionReply(static_cast<std::uint8_t>(request[0]), static_cast<ExceptionCode>(faults_.exceptionCode));
        ++stats.exceptions;
    }
    const FaultChoice choice = meter->nextFaults(faults_, Transport::Rtu);
    // A dropped reply leaves busy_ unset, so the next waiting frame can be answered at once.
    if (choice.drop) {
        ++stats.drops;
        return;
    }

    // The reply is framed as address, reply PDU and 2 CRC bytes.
    QByteArray out(reply.size() + 3, '\0');
    out[0] = frame[0];
    std::copy(reply.begin(), reply.end(), out.begin() + 1);
    const bool framed
        = AppendCrc16(std::span(reinterpret_cast<std::uint8_t*>(out.data()), static_cast<std::size_t>(out.size())),
            static_cast<std::size_t>(reply.size() + 1));
    // If the CRC cannot be appended, nothing is sent and the line stays free.
    if (!framed) return;
    // XOR with 0x5A changes the last CRC byte, so the client's CRC check fails.
    if (choice.badCrc) out[out.size() - 1] = static_cast<char>(out[out.size() - 1] ^ 0x5A);
    // Each flag adds 1 when set and 0 when not.
    stats.badCrcs += choice.badCrc;
    stats.late += choice.late;
    stats.splits += choice.split;

    // The line stays busy until the last part is written; frames arriving meanwhile are queued by
    // takeFrame.
    busy_ = true;
    DeliverReply(
        this, out, choice, faults_.splitAt, [this](const QByteArray& part) { emit transmit(part); },
        [this, meter] { replySent(*meter); });
}

void RtuServer::replySent(Meter& meter)
{
    // Only here, after the last part went out, is a reply counted.
    ++meter.stats.replies;
    busy_ = false;
    // Queued frames are answered in order until one starts a new reply. Frames that are dropped,
    // damaged or for no instrument leave the line free, so the loop goes on to the next.
    while (!busy_ && !waiting_.empty()) {
        const QByteArray next = waiting_.front();
        waiting_.pop_front();
        answer(next);
    }
}

} // namespace sim
