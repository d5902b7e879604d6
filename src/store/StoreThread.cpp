// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/StoreThread.h"

#include <QCoreApplication>

StoreThread::StoreThread()
    : worker_(new QObject)
{
    thread_.setObjectName(QStringLiteral("mirat-store"));
    // Whichever way the thread ends, the work already given it is done and its
    // connection closed on it, where it was opened.
    QObject::connect(&thread_, &QThread::finished, [this] {
        QCoreApplication::sendPostedEvents(worker_);
        store_.reset();
    });
    worker_->moveToThread(&thread_);
    thread_.start();
}

StoreThread::~StoreThread()
{
    // After everything given before.
    onThread([this] { thread_.quit(); });
    // While the application is torn down nothing posted is delivered any more (its
    // last posted events are being dropped, and with them waits that end here):
    // the loop is ended directly, and the thread's end still does what it was given.
    if (!QCoreApplication::instance()) thread_.quit();
    thread_.wait();
    // Work that never ran (none, unless the thread ended early) goes with it, and its waiters answer `whenGone`.
    delete worker_;
}

Task<StoreThread::Opened> StoreThread::Open(StoreLocation location, StoreOptions options)
{
    std::unique_ptr<StoreThread> thread(new StoreThread);
    StoreThread* opening = thread.get();
    opening->location_ = location;
    StoreError gone;
    gone.problem = StoreProblem::Failed;
    gone.store = location.displayName();
    // Named: GCC 12 destroys a lambda with captured values twice when it is a temporary of a co_await expression.
    std::function<StoreError()> open = [opening, location = std::move(location), options]() -> StoreError {
        auto opened = MeterStore::open(location, options);
        if (!opened.ok()) return opened.error;
        opening->store_ = std::move(*opened.value);
        return {};
    };
    const StoreError error = co_await opening->answer<StoreError>(std::move(open), gone);
    if (error.problem != StoreProblem::None) co_return Opened(error);
    co_return Opened(std::move(thread));
}

void StoreThread::post(std::function<void(MeterStore&)> job)
{
    onThread([this, job = std::move(job)] {
        if (store_) job(*store_);
    });
}

Task<void> StoreThread::close()
{
    std::function<bool()> closeStore = [this] {
        store_.reset();
        return true;
    };
    co_await answer<bool>(std::move(closeStore), false);
}

void StoreThread::onThread(std::function<void()> work)
{
    QMetaObject::invokeMethod(worker_, std::move(work), Qt::QueuedConnection);
}
