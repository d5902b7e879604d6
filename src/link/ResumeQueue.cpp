// SPDX-License-Identifier: GPL-3.0-or-later
#include "link/ResumeQueue.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QThread>

#include <utility>

struct ResumeQueue {
    ResumeNode* head = nullptr;
    ResumeNode* tail = nullptr;
    int count = 0;
    // The dispatcher whose turns drain the queue; a new one (a new application in
    // the same thread) is hooked again.
    QPointer<QAbstractEventDispatcher> hooked;

    static ResumeQueue& ofThisThread()
    {
        thread_local ResumeQueue queue;
        return queue;
    }

    void append(ResumeNode& node)
    {
        node.previous_ = tail;
        node.next_ = nullptr;
        if (tail)
            tail->next_ = &node;
        else
            head = &node;
        tail = &node;
        node.queued_ = true;
        ++count;
    }

    void unlink(ResumeNode& node)
    {
        if (node.previous_)
            node.previous_->next_ = node.next_;
        else
            head = node.next_;
        if (node.next_)
            node.next_->previous_ = node.previous_;
        else
            tail = node.previous_;
        node.previous_ = node.next_ = nullptr;
        node.queued_ = false;
        --count;
    }

    // True when the event loop of this thread will drain the queue.
    bool hook()
    {
        QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(QThread::currentThread());
        if (!dispatcher) return false;
        if (hooked == dispatcher) return true;
        hooked = dispatcher;
        // Both signals: one of them comes at every turn, whichever dispatcher runs
        // and whether or not the turn may block.
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, dispatcher, &ResumeQueuedCoroutines);
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher, &ResumeQueuedCoroutines);
        return true;
    }
};

void ResumeNode::post(std::coroutine_handle<> waiting)
{
    ResumeQueue& queue = ResumeQueue::ofThisThread();
    if (queued_) queue.unlink(*this);
    waiting_ = waiting;
    if (!queue.hook()) {
        // A thread without an event loop has no later turn to resume in.
        waiting.resume();
        return;
    }
    queue.append(*this);
}

void ResumeNode::cancel()
{
    if (queued_) ResumeQueue::ofThisThread().unlink(*this);
}

bool ResumeNode::resumeNow()
{
    if (!queued_) return false;
    ResumeQueue::ofThisThread().unlink(*this);
    // The node may go with the frame it resumes: nothing of it is touched after.
    std::exchange(waiting_, {}).resume();
    return true;
}

void ResumeQueuedCoroutines()
{
    ResumeQueue& queue = ResumeQueue::ofThisThread();
    while (ResumeNode* node = queue.head)
        node->resumeNow();
}

int QueuedCoroutineCount()
{
    return ResumeQueue::ofThisThread().count;
}
