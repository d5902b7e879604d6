// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/StopRequest.h"

#include <utility>
#include <vector>

void StopRequest::request()
{
    if (requested_) return;
    requested_ = true;
    // A listener may end another's listening (a reader that goes away): each is looked up as its turn comes.
    std::vector<unsigned long> ids;
    ids.reserve(listeners_.size());
    for (const auto& [id, listener] : listeners_)
        ids.push_back(id);
    for (const unsigned long id : ids) {
        const auto found = listeners_.find(id);
        if (found == listeners_.end()) continue;
        const Listener listener = found->second; // a copy: the listener may end its own listening
        listener();
    }
}

StopRequest::Listening StopRequest::listen(Listener listener)
{
    const unsigned long id = nextId_++;
    listeners_.emplace(id, std::move(listener));
    return Listening(this, id);
}

StopRequest::Listening::Listening(Listening&& other) noexcept
    : stop_(std::exchange(other.stop_, nullptr))
    , id_(other.id_)
{
}

StopRequest::Listening& StopRequest::Listening::operator=(Listening&& other) noexcept
{
    if (this != &other) {
        forget();
        stop_ = std::exchange(other.stop_, nullptr);
        id_ = other.id_;
    }
    return *this;
}

void StopRequest::Listening::forget()
{
    if (stop_) stop_->listeners_.erase(id_);
    stop_ = nullptr;
}
