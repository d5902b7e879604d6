// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <map>

// The operator asked the run to stop (Ctrl-C). Nothing is cut short here:
// the exchange under way finishes, and each step checks the request before
// the next one.
class StopRequest {
public:
    using Listener = std::function<void()>;

    StopRequest() = default;
    StopRequest(const StopRequest&) = delete;
    StopRequest& operator=(const StopRequest&) = delete;

    bool requested() const { return requested_; }
    // Marks the request and tells the listeners, once.
    void request();
    // A reading that keeps its own abort flag ties it in here, for the whole run.
    void onRequest(Listener listener) { listeners_.emplace(nextId_++, std::move(listener)); }

    // A listener for as long as the returned object lives: a meter's reader
    // listens while it exists, and a run makes and ends many of them.
    class Listening {
    public:
        Listening() = default;
        Listening(Listening&& other) noexcept;
        Listening& operator=(Listening&& other) noexcept;
        ~Listening() { forget(); }

    private:
        friend class StopRequest;
        Listening(StopRequest* stop, unsigned long id)
            : stop_(stop)
            , id_(id)
        {
        }
        void forget();
        StopRequest* stop_ = nullptr;
        unsigned long id_ = 0;
    };
    [[nodiscard]] Listening listen(Listener listener);

private:
    bool requested_ = false;
    unsigned long nextId_ = 1;
    std::map<unsigned long, Listener> listeners_;
};
