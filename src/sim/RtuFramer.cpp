#include "sim/RtuFramer.h"

#include "sim/RequestHandler.h"

namespace sim {

namespace {
constexpr int kMaxFrame = 256;
}

RtuFramer::RtuFramer(int silenceGapMs, QObject* parent)
    : QObject(parent)
{
    silence_.setSingleShot(true);
    silence_.setInterval(silenceGapMs);
    connect(&silence_, &QTimer::timeout, this, &RtuFramer::endAtSilence);
}

int RtuFramer::ExpectedRequestLength(const QByteArray& start)
{
    if (start.size() < 2) return 0;
    switch (static_cast<std::uint8_t>(start[1])) {
    case Modbus::ReadHoldingRegisters:
    case Modbus::ReadInputRegisters:
        return 8;
    case Modbus::WriteMultipleRegisters:
        return start.size() < 7 ? 0 : 9 + static_cast<std::uint8_t>(start[6]);
    case Modbus::ReadHourlyRecord:
    case Modbus::ReadDailyRecord:
    case Modbus::ReadMonthlyRecord:
        return 6;
    default:
        return -1;
    }
}

void RtuFramer::feed(const QByteArray& bytes)
{
    buffer_.append(bytes);
    for (;;) {
        const int expected = ExpectedRequestLength(buffer_);
        if (expected <= 0 || buffer_.size() < expected) break;
        const QByteArray frame = buffer_.left(expected);
        buffer_.remove(0, expected);
        emit frameReady(frame);
    }
    if (buffer_.size() > kMaxFrame) buffer_.clear(); // line noise; no request is this long
    if (buffer_.isEmpty())
        silence_.stop();
    else
        silence_.start();
}

void RtuFramer::endAtSilence()
{
    if (buffer_.isEmpty()) return;
    const QByteArray frame = buffer_;
    buffer_.clear();
    emit frameReady(frame);
}

} // namespace sim
