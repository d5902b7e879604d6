#pragma once

// moc cannot parse the coroutine headers; it needs nothing from here.
#ifndef Q_MOC_RUN

#include <cassert>
#include <coroutine>
#include <optional>
#include <utility>

// Where a state machine of the link (an exchange, a read, a pause, a dial)
// hands its result to the one coroutine that waits for it. The machine
// completes it from a signal or a timer and the coroutine goes on right there,
// so a handler must not touch its machine's state after completing.
template <typename T> class Waiter {
public:
    Waiter() = default;
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;
    ~Waiter() { assert(!waiting_ && "a coroutine still waits on a machine that goes away"); }

    bool waiting() const { return static_cast<bool>(waiting_); }

    // Ends the wait with `result`: the waiting coroutine resumes now. When the
    // machine finished before its starter came to wait, the result is kept for it.
    void complete(T result)
    {
        result_.emplace(std::move(result));
        if (waiting_) std::exchange(waiting_, {}).resume();
    }
    // Forgets a result nobody took; a machine calls it as it starts.
    void reset() { result_.reset(); }

    class [[nodiscard]] Awaiter {
    public:
        explicit Awaiter(Waiter* waiter, std::optional<T> immediate = std::nullopt)
            : waiter_(waiter)
            , immediate_(std::move(immediate))
        {
        }
        bool await_ready() const noexcept { return immediate_ || waiter_->result_; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { waiter_->waiting_ = handle; }
        T await_resume()
        {
            if (immediate_) return std::move(*immediate_);
            return *std::exchange(waiter_->result_, std::nullopt);
        }

    private:
        Waiter* waiter_;
        std::optional<T> immediate_;
    };

    Awaiter wait() { return Awaiter(this); }
    // A result known without waiting (a refusal), leaving this waiter alone.
    Awaiter ready(T result) { return Awaiter(this, std::move(result)); }

private:
    std::coroutine_handle<> waiting_;
    std::optional<T> result_;
};

#endif // Q_MOC_RUN
