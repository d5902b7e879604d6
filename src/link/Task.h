// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// moc cannot parse the coroutine headers; it needs nothing from here.
#ifndef Q_MOC_RUN

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

// The steps of an operation on the instrument, written top to bottom as a
// coroutine: each wait on the link is a co_await, and the event loop runs
// while it waits, so nothing nests inside the caller's call.
//
// A Task starts when it is awaited (or handed to Start) and resumes whoever
// awaited it when it ends. It owns its coroutine frame: a task that is never
// started never runs, and one destroyed before its end takes its frame along.
template <typename T = void> class Task;

namespace task_detail {

struct PromiseBase {
    std::coroutine_handle<> continuation = std::noop_coroutine();
    std::exception_ptr exception;

    struct FinalAwaiter {
        bool await_ready() const noexcept { return false; }
        template <typename Promise> std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> done) noexcept
        {
            return done.promise().continuation;
        }
        void await_resume() const noexcept { }
    };

    std::suspend_always initial_suspend() const noexcept { return {}; }
    FinalAwaiter final_suspend() const noexcept { return {}; }
    // Operations report failures as values; an exception is a fault of the
    // program, carried to whoever awaits the task, up to the one handler.
    void unhandled_exception() noexcept { exception = std::current_exception(); }
    void rethrowIfFailed() const
    {
        if (exception) std::rethrow_exception(exception);
    }
};

template <typename T> struct Promise;

} // namespace task_detail

template <typename T> class [[nodiscard]] Task {
public:
    using promise_type = task_detail::Promise<T>;

    explicit Task(std::coroutine_handle<promise_type> handle)
        : handle_(handle)
    {
    }
    Task(Task&& other) noexcept
        : handle_(std::exchange(other.handle_, {}))
    {
    }
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    ~Task()
    {
        if (handle_) handle_.destroy();
    }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) noexcept
    {
        handle_.promise().continuation = awaiting;
        return handle_;
    }
    T await_resume() { return handle_.promise().result(); }

private:
    std::coroutine_handle<promise_type> handle_;
};

namespace task_detail {

template <typename T> struct Promise : PromiseBase {
    std::optional<T> value;
    Task<T> get_return_object() { return Task<T>(std::coroutine_handle<Promise>::from_promise(*this)); }
    template <typename U> void return_value(U&& result) { value.emplace(std::forward<U>(result)); }
    T result()
    {
        rethrowIfFailed();
        return std::move(*value);
    }
};

template <> struct Promise<void> : PromiseBase {
    Task<void> get_return_object() { return Task<void>(std::coroutine_handle<Promise>::from_promise(*this)); }
    void return_void() const noexcept { }
    void result() const { rethrowIfFailed(); }
};

} // namespace task_detail

// Where an exception that no coroutine caught ends: the program's one error
// handler (the window shows it in its error box and goes on). Without one, it
// is written to the standard error and the program ends.
using UncaughtExceptionHandler = void (*)(std::exception_ptr);
void SetUncaughtExceptionHandler(UncaughtExceptionHandler handler);
void ReportUncaughtException(std::exception_ptr exception) noexcept;

// A coroutine nobody awaits (a click handler): it runs at once until its first
// wait, its caller goes on, and it frees itself at its end. Whatever it waits
// on must end one day: every wait of the link does, by its reply, its
// time-out, an abort or the link closing. An exception that escapes it goes
// to the program's error handler, as one escaping a plain slot does.
struct Detached {
    struct promise_type {
        Detached get_return_object() const noexcept { return {}; }
        std::suspend_never initial_suspend() const noexcept { return {}; }
        std::suspend_never final_suspend() const noexcept { return {}; }
        void return_void() const noexcept { }
        void unhandled_exception() const noexcept { ReportUncaughtException(std::current_exception()); }
    };
};

namespace task_detail {

template <typename T, typename Done> Detached RunDetached(Task<T> task, Done done)
{
    if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        done();
    } else {
        done(co_await std::move(task));
    }
}

} // namespace task_detail

// Starts `task` from plain code (a timer, a test): it runs until its first
// wait, then the caller goes on; `done` hears its result at the end.
template <typename T, typename Done> void Start(Task<T> task, Done done)
{
    task_detail::RunDetached(std::move(task), std::move(done));
}

template <typename T> void Start(Task<T> task)
{
    if constexpr (std::is_void_v<T>)
        Start(std::move(task), [] { });
    else
        Start(std::move(task), [](T&&) { });
}

#endif // Q_MOC_RUN
