#pragma once

#include "sim/RtuFramer.h"

#include <QByteArray>
#include <QObject>

#include <cstdint>

namespace sim {

class Instrument;
struct FaultPlan;

// The instrument's side of a Modbus RTU line: answers intact requests to its own
// network address, with the faults of the plan.
class RtuServer : public QObject {
    Q_OBJECT
public:
    RtuServer(Instrument& instrument, const FaultPlan& faults, int silenceGapMs, QObject* parent = nullptr);

    // Bytes as they come off the line.
    void receive(const QByteArray& bytes);

signals:
    void transmit(const QByteArray& frame);

private:
    void answer(const QByteArray& frame);

    Instrument& instrument_;
    const FaultPlan& faults_;
    RtuFramer framer_;
    std::uint64_t replyOrdinal_ = 0;
};

} // namespace sim
