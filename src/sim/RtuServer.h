// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "sim/RtuFramer.h"

#include <QByteArray>
#include <QObject>

#include <deque>

namespace sim {

class MeterGroup;
struct Meter;
struct FaultPlan;

// The instruments' side of one Modbus RTU line (a serial line, or one connection of RTU
// over TCP): intact requests to an instrument's own network address are answered, with
// the faults of the plan. Like the instruments on a real bus, the line answers one
// request at a time: a request that comes while a reply is still owed waits its turn.
class RtuServer : public QObject {
    Q_OBJECT
public:
    // `incompleteGapMs`: how long a request still owed bytes of its known length may pause
    // (on a serial line the silence gap, on a stream longer).
    RtuServer(
        MeterGroup& meters, const FaultPlan& faults, int silenceGapMs, int incompleteGapMs, QObject* parent = nullptr);

    // Bytes as they come off the line.
    void receive(const QByteArray& bytes);

signals:
    void transmit(const QByteArray& bytes);

private:
    void takeFrame(const QByteArray& frame);
    void answer(const QByteArray& frame);
    void replySent(Meter& meter);

    static constexpr std::size_t kMaxWaiting = 8;

    MeterGroup& meters_;
    const FaultPlan& faults_;
    RtuFramer framer_;
    bool busy_ = false;
    std::deque<QByteArray> waiting_;
};

} // namespace sim
