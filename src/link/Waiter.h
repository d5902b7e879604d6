// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// moc cannot parse the coroutine headers; it needs nothing from here.
#ifndef Q_MOC_RUN

#include "link/ResumeQueue.h"

#include <coroutine>
#include <optional>
#include <utility>

// Where a state machine of the link (an exchange, a read, a pause, a dial)
// hands its result to the one coroutine that waits for it. The machine
// completes it from a signal, a timer or an abort; the coroutine goes on from
// the event loop afterwards (see ResumeQueue), so the machine finishes its own
// handler first and may start the next wait at once.
//
// The result travels in the waiting coroutine's own frame: it stays valid
// whatever becomes of the machine before the coroutine resumes. A waiter
// destroyed while a coroutine waits on it resumes that coroutine with the
// result given as `whenGone` (an interrupted wait), so no coroutine is ever
// left suspended for good.
template <typename T> class Waiter {
public:
    class Awaiter;

    explicit Waiter(T whenGone)
        : whenGone_(std::move(whenGone))
    {
    }
    Waiter(const Waiter&) = delete;
    Waiter& operator=(const Waiter&) = delete;
    ~Waiter()
    {
        if (awaiting_) complete(std::move(whenGone_));
        if (posted_) posted_->waiter_ = nullptr;
    }

    // A coroutine waits here and has not been handed a result yet.
    bool waiting() const { return awaiting_ != nullptr; }

    // Ends the wait with `result`; the waiting coroutine resumes at the next
    // turn of the event loop. When the machine finished before its starter came
    // to wait, the result is kept for it.
    void complete(T result)
    {
        if (!awaiting_) {
            early_.emplace(std::move(result));
            return;
        }
        Awaiter* resumed = std::exchange(awaiting_, nullptr);
        resumed->result_.emplace(std::move(result));
        posted_ = resumed;
        resumed->node_.post(resumed->waiting_);
    }
    // Forgets a result nobody took; a machine calls it as it starts.
    void reset() { early_.reset(); }

    // An abort: ends the wait under way with `result`, or, when the wait has
    // ended but its coroutine has not gone on yet, puts `result` in place of
    // what it was handed. Either way the coroutine learns of the abort.
    void overrule(T result)
    {
        if (awaiting_) {
            complete(std::move(result));
            return;
        }
        if (posted_) posted_->result_.emplace(std::move(result));
    }

    // Resumes now a coroutine whose result is handed over but which the event
    // loop has not resumed yet. Only an owner that is being destroyed does this,
    // while everything the coroutine may still touch is whole.
    void settleNow()
    {
        if (Awaiter* resumed = std::exchange(posted_, nullptr)) resumed->node_.resumeNow();
    }

    class [[nodiscard]] Awaiter {
    public:
        explicit Awaiter(Waiter* waiter, std::optional<T> immediate = std::nullopt)
            : waiter_(waiter)
            , result_(std::move(immediate))
        {
        }
        // Moved only on its way to the co_await, before it waits.
        Awaiter(Awaiter&& other) noexcept
            : waiter_(std::exchange(other.waiter_, nullptr))
            , result_(std::move(other.result_))
        {
        }
        Awaiter& operator=(Awaiter&&) = delete;
        ~Awaiter()
        {
            if (!waiter_) return;
            if (waiter_->awaiting_ == this) waiter_->awaiting_ = nullptr;
            if (waiter_->posted_ == this) waiter_->posted_ = nullptr;
        }

        bool await_ready()
        {
            if (result_) return true;
            if (!waiter_ || !waiter_->early_) return false;
            result_ = std::exchange(waiter_->early_, std::nullopt);
            return true;
        }
        void await_suspend(std::coroutine_handle<> waiting) noexcept
        {
            waiting_ = waiting;
            waiter_->awaiting_ = this;
        }
        T await_resume()
        {
            if (waiter_ && waiter_->posted_ == this) waiter_->posted_ = nullptr;
            return std::move(*result_);
        }

    private:
        friend class Waiter;
        Waiter* waiter_;
        std::optional<T> result_;
        std::coroutine_handle<> waiting_;
        ResumeNode node_;
    };

    Awaiter wait() { return Awaiter(this); }
    // A result known without waiting (a refusal), leaving this waiter alone.
    Awaiter ready(T result) { return Awaiter(nullptr, std::move(result)); }

private:
    T whenGone_;
    Awaiter* awaiting_ = nullptr; // suspended, no result yet
    Awaiter* posted_ = nullptr; // handed its result, its resume queued
    std::optional<T> early_;
};

#endif // Q_MOC_RUN
