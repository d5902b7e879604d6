#include "link/OperationGate.h"

#include <QMetaObject>

OperationGate::~OperationGate()
{
    // Whoever still waits learns that the gate is gone (an empty hold), and ends.
    held_ = true;
    while (!queue_.empty()) {
        const Waiting next = queue_.front();
        queue_.pop_front();
        next.handle.resume();
    }
}

OperationGate::Hold OperationGate::tryHold()
{
    if (held_) return {};
    held_ = true;
    return Hold(this);
}

void OperationGate::release()
{
    if (queue_.empty()) {
        held_ = false;
        return;
    }
    // The gate passes straight to the first in line (nobody can take it in
    // between); it goes on from the event loop, not inside the ending operation.
    QMetaObject::invokeMethod(this, &OperationGate::handOver, Qt::QueuedConnection);
}

void OperationGate::handOver()
{
    if (queue_.empty()) {
        held_ = false;
        return;
    }
    const Waiting next = queue_.front();
    queue_.pop_front();
    *next.result = Hold(this);
    next.handle.resume();
}
