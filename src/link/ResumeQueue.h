// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// moc cannot parse the coroutine headers; it needs nothing from here.
#ifndef Q_MOC_RUN

#include <coroutine>

// Where a finished wait resumes its coroutine: at the next turn of this
// thread's event loop, never inside the call that ended the wait. A reply
// handler, an abort or a hand-over of the link therefore always runs to its
// end first, with its object in a state of its own making, before the code
// that waited goes on.
//
// The queue is drained when the event dispatcher is about to block and when
// it wakes, so a resume costs no system call and no posted event. A node
// belongs to the waiting coroutine's frame: destroying the frame takes its
// node out of the queue.
class ResumeNode {
public:
    ResumeNode() = default;
    ResumeNode(const ResumeNode&) = delete;
    ResumeNode& operator=(const ResumeNode&) = delete;
    ~ResumeNode() { cancel(); }

    // Queues `waiting` to be resumed from the event loop.
    void post(std::coroutine_handle<> waiting);
    // Takes the node out of the queue: the coroutine will not be resumed.
    void cancel();
    // Resumes the queued coroutine now, out of turn; false when none is queued.
    // Only for an object that ends the waits on it as it is destroyed.
    bool resumeNow();
    bool queued() const { return queued_; }

private:
    friend struct ResumeQueue;
    std::coroutine_handle<> waiting_;
    ResumeNode* previous_ = nullptr;
    ResumeNode* next_ = nullptr;
    bool queued_ = false;
};

// Resumes every coroutine queued in this thread so far, and those they queue
// in turn. The event loop calls it; tests may too.
void ResumeQueuedCoroutines();

// Coroutines queued in this thread and not resumed yet.
int QueuedCoroutineCount();

#endif // Q_MOC_RUN
