// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

#ifndef Q_MOC_RUN // moc cannot parse the coroutine headers
#include "link/ResumeQueue.h"

#include <coroutine>
#endif
#include <deque>
#include <utility>

// One operation on the instrument at a time: an operation (several exchanges
// and the pauses between them, or a modem dial) holds the gate for its whole
// run. Another one either does not start (tryHold) or waits its turn
// (co_await acquire()).
class OperationGate : public QObject {
    Q_OBJECT

public:
    // The gate held: one at a time. A hold that outlives its gate (an
    // operation still ending as its link goes) lets go of nothing.
    class [[nodiscard]] Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept { take(other); }
        Hold& operator=(Hold&& other) noexcept
        {
            if (this != &other) {
                release();
                take(other);
            }
            return *this;
        }
        ~Hold() { release(); }
        // False when the gate was not had: do not start.
        explicit operator bool() const { return gate_ != nullptr; }

    private:
        friend class OperationGate;
        explicit Hold(OperationGate* gate)
            : gate_(gate)
        {
            gate_->holder_ = this;
        }
        void take(Hold& other)
        {
            gate_ = std::exchange(other.gate_, nullptr);
            if (gate_) gate_->holder_ = this;
        }
        void release()
        {
            if (!gate_) return;
            OperationGate* gate = std::exchange(gate_, nullptr);
            gate->holder_ = nullptr;
            gate->release();
        }
        OperationGate* gate_ = nullptr;
    };

    ~OperationGate() override;

    bool held() const { return held_; }
    // The gate at once, or an empty hold when another operation has it.
    Hold tryHold();

    // co_await gate.acquire(): the gate, once the operations before have ended;
    // an empty hold when the gate goes away first. The gate passes straight
    // from the operation that ends to the first in line (nobody can take it in
    // between), and that one goes on from the event loop.
    class [[nodiscard]] Acquire {
    public:
        explicit Acquire(OperationGate& gate)
            : gate_(&gate)
        {
        }
        Acquire(Acquire&& other) noexcept
            : gate_(std::exchange(other.gate_, nullptr))
        {
        }
        Acquire& operator=(Acquire&&) = delete;
        ~Acquire();

        bool await_ready() const noexcept { return !gate_ || !gate_->held_; }
        void await_suspend(std::coroutine_handle<> waiting);
        Hold await_resume();

    private:
        friend class OperationGate;
        OperationGate* gate_;
        std::coroutine_handle<> waiting_;
        Hold handed_;
        bool answered_ = false; // handed the gate, or told it is gone
        ResumeNode node_;
    };
    Acquire acquire() { return Acquire(*this); }

private:
    void release();

    bool held_ = false;
    Hold* holder_ = nullptr;
    std::deque<Acquire*> queue_;
};
