#pragma once

#include <QObject>

#ifndef Q_MOC_RUN // moc cannot parse the coroutine headers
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
    class [[nodiscard]] Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept
            : gate_(std::exchange(other.gate_, nullptr))
        {
        }
        Hold& operator=(Hold&& other) noexcept
        {
            if (this != &other) {
                release();
                gate_ = std::exchange(other.gate_, nullptr);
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
        }
        void release()
        {
            if (gate_) std::exchange(gate_, nullptr)->release();
        }
        OperationGate* gate_ = nullptr;
    };

    ~OperationGate() override;

    bool held() const { return held_; }
    // The gate at once, or an empty hold when another operation has it.
    Hold tryHold();

    // co_await gate.acquire(): the gate, once the operations before have ended;
    // an empty hold when the gate goes away first.
    class Acquire {
    public:
        explicit Acquire(OperationGate& gate)
            : gate_(gate)
        {
        }
        bool await_ready() const noexcept { return !gate_.held_; }
        void await_suspend(std::coroutine_handle<> waiting) { gate_.queue_.push_back({ waiting, &result_ }); }
        Hold await_resume()
        {
            if (!result_) result_ = gate_.tryHold();
            return std::move(result_);
        }

    private:
        OperationGate& gate_;
        Hold result_;
    };
    Acquire acquire() { return Acquire(*this); }

private:
    struct Waiting {
        std::coroutine_handle<> handle;
        Hold* result;
    };
    void release();
    void handOver();

    bool held_ = false;
    std::deque<Waiting> queue_;
};
