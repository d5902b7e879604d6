// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "link/Task.h"
#include "link/Waiter.h"
#include "store/MeterStore.h"

#include <QObject>
#include <QThread>

#include <functional>
#include <memory>
#include <variant>

// The store on a thread of its own with a connection of its own: a Qt SQL
// connection belongs to the thread that opened it, and a store that waits for
// a lock or a server must never hold up the thread that drives the links.
// That thread hands the store jobs as values. The jobs run one at a time in
// the order they were given; a job whose answer is awaited hands it back to
// the awaiting coroutine, which goes on from its own event loop.
class StoreThread {
public:
    using Opened = std::variant<std::unique_ptr<StoreThread>, StoreError>;

    // Opens the store on a new thread (the open may wait for a busy store).
    static Task<Opened> Open(StoreLocation location, StoreOptions options = {});

    // Runs the jobs given and not run yet, closes the store on its thread and
    // ends the thread. A coroutine still awaiting an answer gets its `whenGone`.
    ~StoreThread();
    StoreThread(const StoreThread&) = delete;
    StoreThread& operator=(const StoreThread&) = delete;

    const StoreLocation& location() const { return location_; }

    // Runs `job` after the jobs given before; nobody waits for it. After
    // close() the jobs given are dropped.
    void post(std::function<void(MeterStore&)> job);

    // Runs `job` after the jobs given before and hands its result to the
    // awaiting coroutine; `whenGone` if the thread ends without answering.
    template <typename Result> Task<Result> ask(std::function<Result(MeterStore&)> job, Result whenGone);

    // Waits for the jobs given so far, then closes the store (SQLite's
    // checkpoint runs here, on the store's thread).
    Task<void> close();

private:
    StoreThread();
    // Runs `work` on the store's thread, after the work given before.
    void onThread(std::function<void()> work);
    template <typename Result> Task<Result> answer(std::function<Result()> work, Result whenGone);

    StoreLocation location_;
    QThread thread_;
    QObject* worker_; // lives on thread_: the work arrives there in order
    QObject home_; // lives on the caller's thread: the answers arrive there
    std::unique_ptr<MeterStore> store_; // used on thread_ only
};

template <typename Result> Task<Result> StoreThread::answer(std::function<Result()> work, Result whenGone)
{
    // The waiter travels with the work and comes back with the answer, and is
    // only ever touched on this thread: the store's thread merely moves it on.
    auto waiter = std::make_shared<Waiter<Result>>(std::move(whenGone));
    Waiter<Result>& answered = *waiter;
    QObject* home = &home_;
    onThread([work = std::move(work), waiter = std::move(waiter), home]() mutable {
        auto reply = [waiter = std::move(waiter), result = work()]() mutable { waiter->complete(std::move(result)); };
        QMetaObject::invokeMethod(home, std::move(reply), Qt::QueuedConnection);
    });
    co_return co_await answered.wait();
}

template <typename Result> Task<Result> StoreThread::ask(std::function<Result(MeterStore&)> job, Result whenGone)
{
    // After close() there is no store to ask: the answer is the one for a store gone.
    // Named: GCC 12 destroys a lambda with captured values twice when it is a temporary of a co_await expression.
    std::function<Result()> work
        = [this, job = std::move(job), closed = whenGone] { return store_ ? job(*store_) : closed; };
    co_return co_await answer<Result>(std::move(work), std::move(whenGone));
}
