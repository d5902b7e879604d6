// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/OperationGate.h"

#include <algorithm>

OperationGate::~OperationGate()
{
    // Whoever still waits learns now, while the gate's owner is whole, that the
    // gate is gone (an empty hold), and ends.
    held_ = true;
    if (holder_) holder_->gate_ = nullptr;
    while (!queue_.empty()) {
        Acquire* next = queue_.front();
        queue_.pop_front();
        next->answered_ = true;
        next->gate_ = nullptr;
        next->node_.post(next->waiting_);
        next->node_.resumeNow();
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
    // Handed over here and now; the one in line goes on from the event loop.
    Acquire* next = queue_.front();
    queue_.pop_front();
    next->handed_ = Hold(this);
    next->answered_ = true;
    next->node_.post(next->waiting_);
}

OperationGate::Acquire::~Acquire()
{
    // A frame destroyed while in line leaves the line; one handed the gate gives it back (handed_ goes).
    if (gate_ && !answered_) std::erase(gate_->queue_, this);
}

void OperationGate::Acquire::await_suspend(std::coroutine_handle<> waiting)
{
    waiting_ = waiting;
    gate_->queue_.push_back(this);
}

OperationGate::Hold OperationGate::Acquire::await_resume()
{
    if (answered_) return std::move(handed_);
    return gate_ ? gate_->tryHold() : Hold {};
}
